#pragma once

#include "KestruneLaser/Store/Prompts.hpp"

#include <deque>
#include <functional>
#include <vector>

namespace kestrune::test {

// Prompts that answer alerts from a script of button titles and record every alert. An alert
// without a scripted answer, or whose buttons lack the scripted title, is dismissed. `whileShown` runs inside each alert, where a real dialog would run its
// nested event loop.
class AnsweringPrompts final : public Prompts {
public:
    struct Alert {
        AlertStyle style;
        QString message;
        QString informativeText;
        QStringList buttons;
    };

    std::vector<Alert> alerts;
    std::function<void()> whileShown;

    // Answers the next alert with the button of this title.
    void choose(const QString& title) { pending_.push_back(title); }

    std::optional<int> alert(AlertStyle style, const QString& message, const QString& informativeText,
        const QStringList& buttons) override
    {
        alerts.push_back({style, message, informativeText, buttons});
        if (whileShown)
            whileShown();
        if (pending_.empty())
            return std::nullopt;
        const QString title = pending_.front();
        pending_.pop_front();
        const auto index = buttons.indexOf(title);
        return index < 0 ? std::nullopt : std::optional<int>(static_cast<int>(index));
    }
    std::optional<std::filesystem::path> openFile(FileKind) override { return std::nullopt; }
    std::optional<std::filesystem::path> openFolder(const QString&) override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(const QString&) override { return std::nullopt; }

private:
    std::deque<QString> pending_;
};

} // namespace kestrune::test
