#pragma once

#include "KestruneLaser/Store/Prompts.hpp"

#include <QPointer>
#include <QWidget>

class QFileDialog;

namespace kestrune {

// The window's prompts: alerts in a small dialog of our own, so the buttons keep their written
// order on every desktop (the first is the default; Escape or closing the dialog answers none),
// and Qt's own file dialogs for the open, save and folder panels. Main thread only; each call runs a
// nested event loop until it is answered.
class WidgetPrompts final : public Prompts {
public:
    // The dialogs are centred on the window, which may be gone by the time a prompt is shown.
    explicit WidgetPrompts(QWidget* window = nullptr) : window_(window) { }
    void setWindow(QWidget* window) { window_ = window; }

    std::optional<int> alert(AlertStyle style, const QString& message, const QString& informativeText,
        const QStringList& buttons) override;
    std::optional<std::filesystem::path> openFile(FileKind kind) override;
    std::optional<std::filesystem::path> openFolder(const QString& message) override;
    std::optional<std::filesystem::path> saveFile(const QString& suggestedName) override;

    // Every panel is Qt's own, in Russian whatever the user's locale: its words, its dates and the
    // size units in the file list.
    static void setUpPanel(QFileDialog& dialog);
    // Makes `dialog` the open panel for this kind of file, as openFile shows it.
    static void setUpOpenPanel(QFileDialog& dialog, FileKind kind);
    // The file-type choices of an open panel, in both letter cases (file names on Linux are
    // case-sensitive and cameras write "IMG.JPG").
    static QStringList nameFilters(FileKind kind);
    // A name from a dialog as the file system spells it (the locale's file-name encoding).
    static std::filesystem::path pathOf(const QString& name);

private:
    QPointer<QWidget> window_;
};

} // namespace kestrune
