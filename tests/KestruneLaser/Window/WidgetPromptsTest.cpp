/*
 * Tests WidgetPrompts' alerts and file panels by driving each modal dialog from inside its own
 * event loop. whenShown schedules a zero-delay timer before the prompt call; the prompt then
 * blocks in its dialog's loop, where the timer fires, acts on the active modal widget and rejects
 * it if it is still open. The prompt then returns its answer for checking. Dialog parts are
 * reached by object name, such as alertButtonN and buttonBox, and the final test repeats the
 * checks on each of the small test screens.
 */
#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include "KestruneLaser/Toolkit/ScreenTesting.hpp"
#include "KestruneLaser/Window/DesktopApplication.hpp"
#include "Support/TestData.hpp"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using kestrune::Prompts;
using kestrune::WidgetPrompts;

namespace {

// Runs `act` on the modal dialog once it is shown (inside the prompt's own event loop). A dialog
// that act left open (a failed expectation) is rejected so the test cannot hang.
void whenShown(std::function<void(QWidget*)> act)
{
    // A zero-delay single shot runs only once an event loop turns, which is the modal loop the
    // following prompt call starts; act is moved into the lambda so it lives until then.
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(dialog);
        // Rejects only if act left this same dialog as the active modal, so a dialog that act
        // already closed is not touched.
        if (QApplication::activeModalWidget() == dialog)
            qobject_cast<QDialog*>(dialog)->reject();
    });
}

// The three button texts shared by the alert tests, in the order passed to alert; index 0 is
// expected to be the default.
const QStringList buttons{QStringLiteral("Продолжить редактирование"), QStringLiteral("Сохранить"),
    QStringLiteral("Закрыть без сохранения")};

} // namespace

TEST(WidgetPromptsTest, AlertKeepsTheButtonOrderWithTheFirstAsDefault)
{
    // The alert is titled with the application's name, as the program sets it.
    const QString programName = QApplication::applicationDisplayName();
    // Keeps the current display name so it can be restored once the alert returns, leaving later
    // tests unaffected.
    QApplication::setApplicationDisplayName(kestrune::DesktopApplication::displayName());
    WidgetPrompts prompts;
    QStringList shown;
    bool firstIsDefault = false;
    QString informative;
    QString title;
    whenShown([&](QWidget* dialog) {
        title = dialog->windowTitle();
        for (int index = 0; index < buttons.size(); ++index) {
            // Buttons are found as alertButton0, 1 and 2 in the order given, so shown records what
            // each index displays.
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(index));
            ASSERT_NE(button, nullptr);
            shown << button->text();
        }
        firstIsDefault = dialog->findChild<QPushButton*>(QStringLiteral("alertButton0"))->isDefault();
        informative = dialog->findChild<QLabel*>(QStringLiteral("alertInformativeText"))->text();
        // The main message uses plain text format, so its text is never read as markup.
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("alertMessage"))->textFormat(), Qt::PlainText);
        // Clicking the third button makes alert answer its index, 2.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("alertButton2")), Qt::LeftButton);
    });
    const auto answer = prompts.alert(Prompts::AlertStyle::warning, QStringLiteral("В проекте есть несохранённые изменения"),
        QStringLiteral("подробнее"), buttons);
    QApplication::setApplicationDisplayName(programName);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(title, QStringLiteral("Kestrune Laser"));
    EXPECT_EQ(shown, buttons);
    EXPECT_TRUE(firstIsDefault);
    EXPECT_EQ(informative, QStringLiteral("подробнее"));
}

TEST(WidgetPromptsTest, EnterChoosesTheFirstButtonAndEscapeNone)
{
    WidgetPrompts prompts;
    // Return chooses the default button, index 0.
    whenShown([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    EXPECT_EQ(prompts.alert(Prompts::AlertStyle::informational, QStringLiteral("Вопрос"), QString(), buttons), 0);

    whenShown([](QWidget* dialog) {
        // With an empty informative text, no informative label is created at all.
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("alertInformativeText")), nullptr);
        // Escape dismisses the alert with no answer.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(prompts.alert(Prompts::AlertStyle::informational, QStringLiteral("Вопрос"), QString(), buttons),
        std::nullopt);

    // Closing the window also answers none.
    whenShown([](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(prompts.alert(Prompts::AlertStyle::warning, QStringLiteral("Вопрос"), QString(), buttons), std::nullopt);
}

TEST(WidgetPromptsTest, SavePanelSuggestsTheNameAndAddsNoSuffix)
{
    laser::test::TemporaryDirectory folder;
    WidgetPrompts prompts;
    QString suggested;
    whenShown([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        // No default suffix, so a name typed without an extension stays as typed.
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        // The suggested name is preselected; value(0) gives an empty string rather than failing if
        // nothing is selected.
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("Траектория.nc")));
        suggested = dialog->selectedFiles().value(0);
        // Points the panel at a temporary folder and selects a bare name before accepting.
        dialog->setDirectory(QString::fromStdString(folder.path().string()));
        dialog->selectFile(QStringLiteral("Заказ без расширения"));
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto path = prompts.saveFile(QStringLiteral("Траектория.nc"));
    ASSERT_TRUE(path);
    // The returned path is the folder plus exactly the selected name, with nothing appended.
    EXPECT_EQ(*path, folder / "Заказ без расширения");
    EXPECT_FALSE(suggested.isEmpty());
}

TEST(WidgetPromptsTest, CancelledPanelsAnswerNone)
{
    WidgetPrompts prompts;
    // Rejecting the open panel answers none.
    whenShown([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(prompts.openFile(Prompts::FileKind::project), std::nullopt);
    whenShown([](QWidget* dialog) {
        // The folder panel shows the given message in a label named folderPanelMessage and is set
        // to choose directories.
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("folderPanelMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("Выберите папку"));
        EXPECT_EQ(qobject_cast<QFileDialog*>(dialog)->fileMode(), QFileDialog::Directory);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(prompts.openFolder(QStringLiteral("Выберите папку")), std::nullopt);
}

TEST(WidgetPromptsTest, OpenPanelOffersTheKindsFilesAndReturnsTheChosenPath)
{
    laser::test::TemporaryDirectory folder;
    // A real file on disk, so the panel can select it.
    laser::test::writeFile(folder / "Кружка.kslaser", "{}");
    WidgetPrompts prompts;
    QStringList filters;
    whenShown([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        filters = dialog->nameFilters();
        dialog->setDirectory(QString::fromStdString(folder.path().string()));
        dialog->selectFile(QStringLiteral("Кружка.kslaser"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompts.openFile(Prompts::FileKind::project), folder / "Кружка.kslaser");
    // The panel shows exactly the filters nameFilters gives for the kind.
    EXPECT_EQ(filters, WidgetPrompts::nameFilters(Prompts::FileKind::project));

    // The project filters come first and include the project extension.
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.kslaser")));
    const QString artwork = WidgetPrompts::nameFilters(Prompts::FileKind::artwork).join(' ');
    // Artwork accepts both vector and raster patterns, with svg and heic listed in both cases.
    for (const char* pattern : {"*.svg", "*.SVG", "*.png", "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.bmp", "*.heic", "*.HEIC"})
        EXPECT_TRUE(artwork.contains(QLatin1String(pattern))) << pattern;
    const QString images = WidgetPrompts::nameFilters(Prompts::FileKind::image).join(' ');
    // The image kind takes raster files only, so svg is absent.
    EXPECT_FALSE(images.contains(QStringLiteral("*.svg")));
    EXPECT_TRUE(images.contains(QStringLiteral("*.png")));
}

// On the small screens an alert with a long text and the file panels fit the free area, with
// their buttons whole (the alert's text scrolls).
TEST(WidgetPromptsTest, AlertsAndPanelsFitSmallScreens)
{
    // Sixty lines make the informative text long, so the alert fits a small screen only if that
    // text scrolls.
    QStringList lines;
    for (int line = 1; line <= 60; ++line)
        lines << QStringLiteral("Строка %1 подробного описания ошибки").arg(line);
    for (const char* screen : kestrune::test::smallScreens) {
        SCOPED_TRACE(screen);
        QWidget window;
        // The parent is shown on the named screen; prompts parented to it must open on that same
        // screen.
        window.resize(600, 400);
        ASSERT_NO_FATAL_FAILURE(kestrune::test::showOn(window, screen));
        WidgetPrompts prompts(&window);
        whenShown([&](QWidget* dialog) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            EXPECT_EQ(dialog->screen(), window.screen());
            kestrune::test::expectInsideItsScreen(*dialog);
            for (int index = 0; index < buttons.size(); ++index)
                kestrune::test::expectWhole(
                    *dialog, dialog->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(index)));
        });
        // The answer is not checked here; whenShown rejects the alert after its layout checks.
        prompts.alert(Prompts::AlertStyle::warning, QStringLiteral("Не удалось открыть проект"), lines.join('\n'),
            buttons);

        // Each panel is opened in turn, with its result ignored, only to check its placement.
        const std::function<void()> panels[] = {
            [&] { prompts.openFile(Prompts::FileKind::project); },
            [&] { prompts.saveFile(QStringLiteral("Проект.kslaser")); },
            [&] { prompts.openFolder(QStringLiteral("Выберите папку с картами глубины")); },
        };
        for (const auto& open : panels) {
            // Scheduled anew before each panel, since each single shot serves one modal loop.
            whenShown([&](QWidget* dialog) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                EXPECT_EQ(dialog->screen(), window.screen());
                kestrune::test::expectInsideItsScreen(*dialog);
                // The panels' buttons live in buttonBox, which must be fully visible.
                kestrune::test::expectWhole(*dialog, dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")));
            });
            open();
        }
    }
}
