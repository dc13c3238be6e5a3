/*
 * Maps each preview mode to its display text and back; the reverse lookup tries every mode in
 * allPreviewModes and compares texts exactly, so any other spelling yields no mode.
 */
#include "KestruneLaser/Window/PreviewMode.hpp"

namespace kestrune {

QString previewModeText(PreviewMode mode)
{
    switch (mode) {
    case PreviewMode::artwork: return QStringLiteral("Макет");
    case PreviewMode::workspace: return QStringLiteral("Поле станка");
    case PreviewMode::toolpath: return QStringLiteral("Траектории");
    }
    return {};
}

std::optional<PreviewMode> previewModeFromText(const QString& text)
{
    for (const PreviewMode mode : allPreviewModes) {
        if (previewModeText(mode) == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace kestrune
