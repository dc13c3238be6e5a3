#pragma once

#include "KestruneLaser/Store/Prompts.hpp"

#include <deque>
#include <functional>
#include <vector>

namespace kestrune {

// Prompts answered from a script, for tests: alerts are answered by button title, panels by the
// path queued for them, in the order they are shown. An alert or panel without a queued answer is
// dismissed (none). Every call is recorded.
class ScriptedPrompts final : public Prompts {
public:
    struct Alert {
        AlertStyle style = AlertStyle::informational;
        QString message;
        QString informativeText;
        QStringList buttons;
    };

    struct Panel {
        enum class Kind { openFile, openFolder, saveFile };
        Kind kind = Kind::openFile;
        FileKind fileKind = FileKind::project; // open-file panels only
        QString text; // the folder panel's message or the save panel's suggested name
    };

    // The title of the button to press (one not on the alert dismisses it), or none to dismiss.
    std::deque<std::optional<QString>> alertAnswers;
    // The path to choose in the next panel of any kind, or none to cancel.
    std::deque<std::optional<std::filesystem::path>> panelAnswers;
    // Runs while each prompt is shown, as the work of a nested event loop would.
    std::function<void()> whileShown;

    std::vector<Alert> alerts;
    std::vector<Panel> panels;

    std::optional<int> alert(AlertStyle style, const QString& message, const QString& informativeText,
        const QStringList& buttons) override;
    std::optional<std::filesystem::path> openFile(FileKind kind) override;
    std::optional<std::filesystem::path> openFolder(const QString& message) override;
    std::optional<std::filesystem::path> saveFile(const QString& suggestedName) override;

private:
    std::optional<std::filesystem::path> nextPanel(Panel panel);
};

} // namespace kestrune
