/*
 * Answers each prompt from the test's queues. Every call is first recorded, then whileShown runs,
 * and only then is the front answer taken, so a script can inspect or change the queues from
 * whileShown. An empty queue or a none answer dismisses the prompt.
 */
#include "KestruneLaser/Store/ScriptedPrompts.hpp"

namespace kestrune {

std::optional<int> ScriptedPrompts::alert(AlertStyle style, const QString& message, const QString& informativeText,
    const QStringList& buttons)
{
    alerts.push_back({style, message, informativeText, buttons});
    if (whileShown)
        whileShown();
    if (alertAnswers.empty())
        return std::nullopt;
    const std::optional<QString> answer = std::move(alertAnswers.front());
    alertAnswers.pop_front();
    if (!answer)
        return std::nullopt;
    // An answer is matched by button title. With buttons Save, Cancel, the answer Cancel gives 1.
    // A title not on the alert gives none, yet its queued answer is still used up.
    const qsizetype index = buttons.indexOf(*answer);
    if (index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}

std::optional<std::filesystem::path> ScriptedPrompts::openFile(FileKind kind)
{
    return nextPanel({Panel::Kind::openFile, kind, QString()});
}

std::optional<std::filesystem::path> ScriptedPrompts::openFolder(const QString& message)
{
    // Placeholder values fill the fields a panel kind does not use: the folder and save panels
    // record FileKind::project, and the open-file panel records empty text.
    return nextPanel({Panel::Kind::openFolder, FileKind::project, message});
}

std::optional<std::filesystem::path> ScriptedPrompts::saveFile(const QString& suggestedName)
{
    return nextPanel({Panel::Kind::saveFile, FileKind::project, suggestedName});
}

std::optional<std::filesystem::path> ScriptedPrompts::nextPanel(Panel panel)
{
    panels.push_back(std::move(panel));
    if (whileShown)
        whileShown();
    if (panelAnswers.empty())
        return std::nullopt;
    std::optional<std::filesystem::path> answer = std::move(panelAnswers.front());
    panelAnswers.pop_front();
    return answer;
}

} // namespace kestrune
