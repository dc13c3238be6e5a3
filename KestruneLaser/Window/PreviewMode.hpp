#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kestrune {

// What the bed canvas shows; the order is the order of the mode picker's segments.
enum class PreviewMode {
    artwork, // the selected layer alone, filling the canvas
    workspace, // the bed with every enabled layer, the running job's progress and the job origin
    toolpath, // the anchored plan's moves in power bands, with the simulation
};

inline constexpr std::array<PreviewMode, 3> allPreviewModes{
    PreviewMode::artwork, PreviewMode::workspace, PreviewMode::toolpath};

// The mode's display text, also the canvas's accessible name.
QString previewModeText(PreviewMode mode);
// Only one of the three texts exactly gives a mode.
std::optional<PreviewMode> previewModeFromText(const QString& text);

} // namespace kestrune
