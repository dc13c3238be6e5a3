/*
 * Shows modal prompts over window_: an alert with buttons in a fixed order, and open-file,
 * open-folder and save panels. Every panel is Qt's own QFileDialog, prepared by setUpPanel with a
 * Russian locale, a FileDetails proxy model and a ScreenFit that keeps it within the screen's free
 * area. Each prompt blocks in exec() and returns std::nullopt when the user cancels. Chosen names
 * become filesystem paths through pathOf.
 */
#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include "KestruneLaser/Toolkit/ScreenFit.hpp"
#include "KestruneLaser/Toolkit/Sheet.hpp"
#include "KestruneLaser/Window/FileDetails.hpp"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int alertIconSize = 48; // px
constexpr int alertTextWidth = 320; // px, where the message starts to wrap

// Each extension appears in lower and upper case, lower-case ones first: {"svg", "png"} gives
// "*.svg *.png *.SVG *.PNG".
QString patterns(std::initializer_list<const char*> extensions)
{
    QStringList lower;
    QStringList upper;
    for (const char* extension : extensions) {
        lower << QStringLiteral("*.") + QLatin1String(extension);
        upper << QStringLiteral("*.") + QLatin1String(extension).toString().toUpper();
    }
    return (lower + upper).join(QLatin1Char(' '));
}

// Plain text keeps any markup in a message from being rendered. The label is created without a
// parent and takes one when it is added to a layout.
QLabel* plainLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(alertTextWidth);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Blocks until the dialog closes. A cancel or an empty selection gives nullopt, and otherwise the
// first selected file is used.
std::optional<std::filesystem::path> chosenPath(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return WidgetPrompts::pathOf(files.front());
}

} // namespace

// Returns the zero-based index of the clicked button, or nullopt on Escape or closing the window.
// With buttons {"A", "B"}, clicking "B" calls done(2), and the result is 1.
std::optional<int> WidgetPrompts::alert(AlertStyle style, const QString& message, const QString& informativeText,
    const QStringList& buttons)
{
    Sheet dialog(Sheet::styleMetric, Sheet::styleMetric, window_);
    dialog.setObjectName(QStringLiteral("alert"));
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    dialog.setModal(true);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("alertIcon"));
    const QStyle::StandardPixmap pixmap
        = style == AlertStyle::warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(dialog.style()->standardIcon(pixmap, nullptr, &dialog).pixmap(alertIconSize, alertIconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* text = new QVBoxLayout;
    QLabel* title = plainLabel(message, QStringLiteral("alertMessage"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    text->addWidget(title);
    if (!informativeText.isEmpty())
        text->addWidget(plainLabel(informativeText, QStringLiteral("alertInformativeText")));
    text->addStretch();

    auto* content = new QHBoxLayout;
    content->addWidget(icon);
    content->addLayout(text, 1);
    dialog.content()->addLayout(content);

    // The buttons stand in the written order; none of Qt's button-box reordering applies.
    QHBoxLayout* row = dialog.buttonRow();
    row->addStretch();
    QPushButton* safe = nullptr;
    for (qsizetype index = 0; index < buttons.size(); ++index) {
        auto* button = new QPushButton(buttons[index]);
        button->setObjectName(QStringLiteral("alertButton%1").arg(index));
        // Only the first button is the default, so Enter always answers with buttons[0]; with
        // auto-default off, focus moving to another button does not change that.
        button->setAutoDefault(false);
        if (index == 0) {
            button->setDefault(true);
            safe = button;
        }
        // done(0) is a rejection (Escape, closing the window), so answers count from 1.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, index] { dialog.done(int(index) + 1); });
        row->addWidget(button);
    }

    // With an empty button list, nothing is focused and only Escape or closing ends the dialog,
    // which gives nullopt.
    if (safe)
        safe->setFocus();

    const int result = dialog.exec();
    // Any result outside 1 to buttons.size() counts as a rejection.
    if (result <= 0 || result > buttons.size())
        return std::nullopt;
    return result - 1;
}

std::optional<std::filesystem::path> WidgetPrompts::openFile(FileKind kind)
{
    QFileDialog dialog(window_);
    setUpOpenPanel(dialog, kind);
    return chosenPath(dialog);
}

void WidgetPrompts::setUpPanel(QFileDialog& dialog)
{
    // Qt's own panel, whose words come from Qt's Russian translation; the desktop's panel would
    // speak the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // The proxy model is parented to the dialog, so it goes when the dialog goes.
    dialog.setProxyModel(new FileDetails(&dialog));
    // Qt sizes the columns for its own, shorter texts: the Russian date and type would be cut.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Qt's panel shrinks to the screen's free area; its list scrolls.
    new ScreenFit(dialog, [&dialog](QSize room) {
        if (room.isEmpty())
            return;
        // boundedTo only lowers the minimum size, so the panel can shrink to the free area, and
        // the maximum is set to that area. An empty area changes nothing.
        dialog.setMinimumSize(dialog.minimumSize().boundedTo(room));
        dialog.setMaximumSize(room);
    });
}

void WidgetPrompts::setUpOpenPanel(QFileDialog& dialog, FileKind kind)
{
    setUpPanel(dialog);
    dialog.setObjectName(QStringLiteral("openPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(kind));
}

std::optional<std::filesystem::path> WidgetPrompts::openFolder(const QString& message)
{
    QFileDialog dialog(window_);
    // Qt's own dialog also lets the message stand under the folder view.
    setUpPanel(dialog);
    dialog.setObjectName(QStringLiteral("folderPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // If Qt's dialog layout is a grid, the message goes in a new row below it, spanning every
    // column. Otherwise the message becomes the window title.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(message);
        label->setObjectName(QStringLiteral("folderPanelMessage"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        dialog.setWindowTitle(message);
    }
    return chosenPath(dialog);
}

std::optional<std::filesystem::path> WidgetPrompts::saveFile(const QString& suggestedName)
{
    QFileDialog dialog(window_);
    setUpPanel(dialog);
    dialog.setObjectName(QStringLiteral("savePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The panel adds no suffix: the caller decides what the typed name becomes.
    dialog.setDefaultSuffix(QString());
    // An absolute suggestion sets both the folder and the file name. A relative one is passed
    // whole and is read against the dialog's current folder.
    const QFileInfo suggested(suggestedName);
    if (suggested.isAbsolute()) {
        dialog.setDirectory(suggested.absolutePath());
        dialog.selectFile(suggested.fileName());
    } else {
        dialog.selectFile(suggestedName);
    }
    return chosenPath(dialog);
}

// Each kind gives one filter. The artwork kind is the image list plus svg. A value outside the
// cases gives an empty list.
QStringList WidgetPrompts::nameFilters(FileKind kind)
{
    switch (kind) {
    case FileKind::project:
        return {QStringLiteral("Проекты Kestrune Laser (%1)").arg(patterns({"kslaser"}))};
    case FileKind::artwork:
        return {QStringLiteral("SVG и изображения (%1)")
                    .arg(patterns({"svg", "png", "jpg", "jpeg", "tif", "tiff", "bmp", "heic", "heif"}))};
    case FileKind::image:
        return {QStringLiteral("Изображения (%1)")
                    .arg(patterns({"png", "jpg", "jpeg", "tif", "tiff", "bmp", "heic", "heif"}))};
    }
    return {};
}

std::filesystem::path WidgetPrompts::pathOf(const QString& name)
{
    // QFile::encodeName gives the name's bytes in the local 8-bit file-name encoding, and the path
    // is built from those bytes.
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

} // namespace kestrune
