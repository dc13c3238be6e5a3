#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace kestrune {

// Every modal question the store and the views ask: alerts and the file and folder panels. The
// window installs a widget implementation; tests install ScriptedPrompts. Main thread only; each
// call runs a nested event loop until answered, so callers re-check their preconditions after it.
class Prompts {
public:
    enum class AlertStyle { informational, warning };
    // What an open panel offers.
    enum class FileKind {
        project, // "kslaser" files
        artwork, // SVG, PNG, JPEG, TIFF, BMP, HEIC
        image, // PNG, JPEG, TIFF, BMP, HEIC: depth maps and masks
    };

    virtual ~Prompts() = default;

    // The index of the chosen button in `buttons`, or none when the alert was dismissed (Escape,
    // closing the window). Buttons keep the given order; the first is the default.
    virtual std::optional<int> alert(AlertStyle style, const QString& message, const QString& informativeText,
        const QStringList& buttons) = 0;
    virtual std::optional<std::filesystem::path> openFile(FileKind kind) = 0;
    virtual std::optional<std::filesystem::path> openFolder(const QString& message) = 0;
    // `suggestedName` is a bare name (in the working folder) or a whole path. The chosen name is
    // used as it stands: no extension is added.
    virtual std::optional<std::filesystem::path> saveFile(const QString& suggestedName) = 0;
};

} // namespace kestrune
