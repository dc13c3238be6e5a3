/*
 * Drives EngravingSheet the way a user would, through its named child widgets: typing, toggling,
 * choosing from combo boxes and pressing save. Most tests give the sheet a SaveAction from Saves,
 * which records each layer list and can throw a refusal; others build it on a StudioStore and
 * check the project's layers. The tests cover the new-design and edit forms and how presets
 * rewrite the draft. They also cover how refusals and exceptions appear in the red error line, the
 * font list, the settled background thumbnail render and fitting on small screens.
 */
#include "KestruneLaser/Sheets/EngravingSheet.hpp"

#include "KestruneLaser/Sheets/InstalledFonts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"
#include "KestruneLaser/Toolkit/ScreenTesting.hpp"

#include "LaserCore/Artwork/Artwork.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "KestruneLaser/Support/HeldPool.hpp"
#include "KestruneLaser/Support/QtPrinting.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kestrune {
namespace {

using laser::Layer;
using laser::Lettering;

// The message the generator gives for an empty body; it is only compared, so its wording must
// match the generator's word for word.
const std::string tooLong = "Надпись должна содержать до 12 строк и 700 символов.";

// Records every save; refuses with `refusal` while it is set.
struct Saves {
    // One entry per call, pushed before any refusal is thrown, so a refused save still counts.
    std::vector<std::vector<Layer>> calls;
    std::optional<std::string> refusal;

    // The lambda captures this, so the Saves must outlive the sheet; each test declares Saves
    // before its sheet.
    EngravingSheet::SaveAction action()
    {
        return [this](std::vector<Layer> layers) {
            calls.push_back(layers);
            if (refusal)
                throw laser::LaserError::invalid(*refusal);
        };
    }
};

template <typename Widget>
Widget* child(const QWidget& sheet, const char* name)
{
    // A missing widget records a non-fatal failure naming it and returns null to the caller.
    auto* found = sheet.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Collects item texts in index order so a whole list compares in one assertion.
QStringList entries(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// setCurrentIndex alone does not emit activated, which Qt sends only for user picks; emitting it
// makes the sheet react as to a real choice. The ASSERT returns early when the text is absent.
void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A real mouse click, so the button's clicked signal fires as in use.
void press(const EngravingSheet& sheet) { QTest::mouseClick(child<QPushButton>(sheet, "save"), Qt::LeftButton); }

// Types text as key presses carrying the characters (QTest's key clicks know only ASCII keys).
void type(QWidget* widget, const QString& text)
{
    // Focus is set first; each character is then sent straight to the widget as a press and
    // release pair carrying the character as text, with an unknown key code.
    widget->setFocus();
    for (QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// At the indicator: a click in the middle of a wide row could miss the box and its text.
void toggle(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }

// True only if the widget exists and would be visible whenever the sheet is, so a hidden parent
// counts but the sheet's own visibility does not.
bool shown(const QWidget& sheet, const char* name)
{
    const QWidget* widget = sheet.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&sheet);
}

// A new design (no existing lettering) shows the full add form; titles, button text and combo
// entries are checked word for word.
TEST(EngravingSheetTest, NewDesignForm)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::inscription, std::nullopt, saves.action());
    sheet.show();
    // Not editing because the existing-lettering argument is nullopt.
    EXPECT_FALSE(sheet.editing());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(child<QLabel>(sheet, "title")->text(), QStringLiteral("Надписи и маркировка"));
    EXPECT_EQ(child<QPushButton>(sheet, "save")->text(), QStringLiteral("Добавить в проект"));
    EXPECT_EQ(entries(child<QComboBox>(sheet, "preset")),
        (QStringList{QStringLiteral("Надпись"), QStringLiteral("Дарственная"), QStringLiteral("Оборот изделия")}));
    EXPECT_EQ(entries(child<QComboBox>(sheet, "frame")),
        (QStringList{QStringLiteral("Без добавления"), QStringLiteral("Картуш"), QStringLiteral("Щит"),
            QStringLiteral("Волнистая рамка"), QStringLiteral("Овальная рамка")}));
    EXPECT_EQ(entries(child<QComboBox>(sheet, "ornament")),
        (QStringList{QStringLiteral("Без добавления"), QStringLiteral("Розетка"), QStringLiteral("Лист"),
            QStringLiteral("Звезда")}));
    EXPECT_EQ(child<QPlainTextEdit>(sheet, "body")->accessibleName(), QStringLiteral("Текст надписи"));
    EXPECT_EQ(child<QComboBox>(sheet, "frame")->currentText(), QStringLiteral("Без добавления"));
    EXPECT_TRUE(child<QCheckBox>(sheet, "centered")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(sheet, "dropCap")->isChecked());

    // The mark's fields appear with the toggle, and for the back of a product without it.
    EXPECT_TRUE(shown(sheet, "includeMark"));
    // The mark fields stay hidden until includeMark is ticked; unticking it again before the
    // preset change shows the reverse preset needs no toggle.
    EXPECT_FALSE(shown(sheet, "mark"));
    toggle(child<QCheckBox>(sheet, "includeMark"));
    EXPECT_TRUE(sheet.draft().includeMark);
    EXPECT_TRUE(shown(sheet, "mark"));
    toggle(child<QCheckBox>(sheet, "includeMark"));
    // The reverse preset hides the toggle itself yet shows the mark fields with the toggle off.
    choose(child<QComboBox>(sheet, "preset"), QStringLiteral("Оборот изделия"));
    EXPECT_FALSE(shown(sheet, "includeMark"));
    EXPECT_TRUE(shown(sheet, "mark"));
    EXPECT_EQ(child<QLineEdit>(sheet, "code")->placeholderText(), QStringLiteral("Код из карточки изделия"));
    EXPECT_EQ(child<QLineEdit>(sheet, "productURL")->placeholderText(),
        QStringLiteral("Ссылка на карточку для QR (необязательно)"));
    // Nothing here presses save, so the action must not have run.
    EXPECT_TRUE(saves.calls.empty());
}

// Preset changes follow EngravingPreset::letteringOnPick: untouched default text is replaced,
// written text, font and checkboxes stay, and the frame and ornament take the new preset's.
TEST(EngravingSheetTest, PresetsFillTheFormAndKeepWrittenText)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::dedication, std::nullopt, saves.action());
    sheet.show();
    auto* body = child<QPlainTextEdit>(sheet, "body");
    // The dedication defaults fill the body, the font (whose item data holds the PostScript name),
    // drop cap and both shapes.
    EXPECT_EQ(body->toPlainText(), QStringLiteral("С благодарностью\nи тёплыми пожеланиями"));
    EXPECT_EQ(child<QComboBox>(sheet, "font")->currentData().toString(), QStringLiteral("Georgia-Italic"));
    EXPECT_TRUE(child<QCheckBox>(sheet, "dropCap")->isChecked());
    EXPECT_EQ(child<QComboBox>(sheet, "frame")->currentText(), QStringLiteral("Картуш"));
    EXPECT_EQ(child<QComboBox>(sheet, "ornament")->currentText(), QStringLiteral("Розетка"));

    // The untouched dedication gives way to the inscription's defaults, frame and ornament too.
    choose(child<QComboBox>(sheet, "preset"), QStringLiteral("Надпись"));
    EXPECT_EQ(sheet.draft().lettering, (Lettering{"", "Georgia", false, true}));
    EXPECT_EQ(body->toPlainText(), QString());
    EXPECT_FALSE(child<QCheckBox>(sheet, "dropCap")->isChecked());
    EXPECT_EQ(child<QComboBox>(sheet, "frame")->currentText(), QStringLiteral("Без добавления"));
    EXPECT_EQ(child<QComboBox>(sheet, "ornament")->currentText(), QStringLiteral("Без добавления"));

    // Written text, font and toggles stay; only the frame and ornament follow the preset.
    type(body, QStringLiteral("Мастеру"));
    toggle(child<QCheckBox>(sheet, "centered"));
    toggle(child<QCheckBox>(sheet, "includeMark"));
    type(child<QLineEdit>(sheet, "code"), QStringLiteral("ab-1"));
    choose(child<QComboBox>(sheet, "preset"), QStringLiteral("Дарственная"));
    // Georgia is kept and centered stays off as toggled; dropCap stays false though the dedication
    // defaults it on, because "Мастеру" counts as written.
    EXPECT_EQ(sheet.draft().lettering, (Lettering{"Мастеру", "Georgia", false, false}));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Мастеру"));
    EXPECT_EQ(sheet.draft().frame, laser::DesignShape::cartouche);
    EXPECT_EQ(sheet.draft().ornament, laser::DesignShape::rosette);
    // includeMark and the typed code also survive the preset change.
    EXPECT_TRUE(sheet.draft().includeMark);
    EXPECT_EQ(sheet.draft().code, "ab-1");

    // Picking the preset already chosen changes nothing, not even a frame and ornament picked since.
    choose(child<QComboBox>(sheet, "frame"), QStringLiteral("Щит"));
    choose(child<QComboBox>(sheet, "ornament"), QStringLiteral("Без добавления"));
    // A copy of the whole draft, so the comparison covers every field, not just the visible ones.
    const LetteringLayout::Draft before = sheet.draft();
    choose(child<QComboBox>(sheet, "preset"), QStringLiteral("Дарственная"));
    EXPECT_EQ(sheet.draft(), before);
    EXPECT_EQ(child<QComboBox>(sheet, "frame")->currentText(), QStringLiteral("Щит"));
    EXPECT_EQ(child<QComboBox>(sheet, "ornament")->currentText(), QStringLiteral("Без добавления"));
}

// The saved list puts lettering first, then ornament, then frame at the origin; the sheet accepts
// and hides after the action returns without throwing.
TEST(EngravingSheetTest, InsertSavesTheLaidOutDesignAndCloses)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::inscription, std::nullopt, saves.action());
    sheet.show();
    child<QPlainTextEdit>(sheet, "body")->setPlainText(QStringLiteral("Дом"));
    choose(child<QComboBox>(sheet, "frame"), QStringLiteral("Щит"));
    choose(child<QComboBox>(sheet, "ornament"), QStringLiteral("Звезда"));
    press(sheet);
    ASSERT_EQ(saves.calls.size(), 1u);
    const std::vector<Layer>& layers = saves.calls[0];
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].lettering->body, "Дом");
    EXPECT_EQ(layers[1].name, "Звезда");
    EXPECT_EQ(layers[2].name, "Щит");
    EXPECT_EQ(layers[2].position, (laser::Point{0, 0}));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

// Two kinds of refusal share one label: the layout refusing before the action is called, and the
// action throwing. A later press rebuilds the design from the widgets' current text.
TEST(EngravingSheetTest, RefusalsShowInRedAndARetryUsesTheCurrentValues)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::inscription, std::nullopt, saves.action());
    sheet.show();
    auto* errorLine = child<QLabel>(sheet, "error");
    EXPECT_FALSE(errorLine->isVisible());

    // The generator is asked even for an empty text; its refusal saves nothing.
    press(sheet);
    EXPECT_TRUE(saves.calls.empty());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(errorLine->isVisible());
    EXPECT_EQ(errorLine->text().toStdString(), tooLong);
    // Plain text format keeps a message's characters from being read as rich text markup.
    EXPECT_EQ(errorLine->textFormat(), Qt::PlainText);
    EXPECT_EQ(errorLine->palette().color(QPalette::WindowText), Theme::red());

    // The store's refusal of the save keeps the sheet open with the store's message.
    child<QPlainTextEdit>(sheet, "body")->setPlainText(QStringLiteral("Первая"));
    EXPECT_EQ(errorLine->text().toStdString(), tooLong); // editing does not clear the line
    saves.refusal = "Превышен допустимый размер файла или объём траекторий";
    press(sheet);
    // One call: Saves records the layers before throwing the refusal.
    ASSERT_EQ(saves.calls.size(), 1u);
    // error() and the label both carry the thrown message unchanged.
    EXPECT_EQ(sheet.error().toStdString(), *saves.refusal);
    EXPECT_EQ(errorLine->text().toStdString(), *saves.refusal);
    EXPECT_TRUE(sheet.isVisible());

    saves.refusal.reset();
    child<QPlainTextEdit>(sheet, "body")->setPlainText(QStringLiteral("Вторая"));
    // With the refusal cleared, the new body is laid out afresh and the second call carries it.
    press(sheet);
    ASSERT_EQ(saves.calls.size(), 2u);
    EXPECT_EQ(saves.calls[1].at(0).lettering->body, "Вторая");
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// Any failure of the save reads as the window words failures, never as a library's English.
TEST(EngravingSheetTest, ASaveFailureIsWordedLikeEveryOtherFailure)
{
    // The action rethrows a different exception in each case; the sheet maps each to Russian
    // wording, and for a filesystem error shows the file name without its directories.
    const struct {
        std::exception_ptr failure;
        QString shown;
    } cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), QStringLiteral("Недостаточно памяти")},
        {std::make_exception_ptr(std::filesystem::filesystem_error(
             "write", "/tmp/шрифты/project.klaser", std::make_error_code(std::errc::no_space_on_device))),
            QStringLiteral("На диске не осталось места: project.klaser")},
        {std::make_exception_ptr(std::runtime_error("Шрифт не найден")), QStringLiteral("Шрифт не найден")},
    };
    for (const auto& c : cases) {
        // A fresh sheet per case; the lambda captures c by reference, which stays valid because
        // the sheet dies at the end of the iteration.
        EngravingSheet sheet(EngravingPreset::inscription, std::nullopt,
            [&](const std::vector<Layer>&) { std::rethrow_exception(c.failure); });
        sheet.show();
        child<QPlainTextEdit>(sheet, "body")->setPlainText(QStringLiteral("Надпись"));
        press(sheet);
        EXPECT_EQ(sheet.error(), c.shown);
        EXPECT_EQ(child<QLabel>(sheet, "error")->text(), c.shown);
        // A failed save, whatever its exception, leaves the sheet open.
        EXPECT_TRUE(sheet.isVisible());
    }
}

// The reverse preset needs a product code: an empty code is refused by the sheet without calling
// the action, while the duplicate is the action's own refusal.
TEST(EngravingSheetTest, ReverseMarkRefusalAndDuplicateCode)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::reverse, std::nullopt, saves.action());
    sheet.show();
    press(sheet);
    EXPECT_EQ(sheet.error().toStdString(),
        "Введите код из карточки изделия. Допустимы латинские буквы, цифры и дефис.");
    EXPECT_TRUE(saves.calls.empty());

    type(child<QLineEdit>(sheet, "code"), QStringLiteral("KL-1"));
    saves.refusal = "Маркировка с этим кодом уже есть в проекте.";
    press(sheet);
    ASSERT_EQ(saves.calls.size(), 1u);
    // Text, code and shield.
    EXPECT_EQ(saves.calls[0].size(), 3u);
    EXPECT_EQ(sheet.error().toStdString(), *saves.refusal);
    EXPECT_TRUE(sheet.isVisible());
}

TEST(EngravingSheetTest, AssistiveTechnologySetsTheCodeAndTheLink)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::reverse, std::nullopt, saves.action());
    // The text is set through the accessibility helper rather than key events; the draft must
    // still pick it up, and the sheet is not shown for it.
    test::accessibleSetText(child<QLineEdit>(sheet, "code"), QStringLiteral("KL-7"));
    test::accessibleSetText(child<QLineEdit>(sheet, "productURL"), QStringLiteral("https://example.com/kl-7"));
    EXPECT_EQ(sheet.draft().code, "KL-7");
    EXPECT_EQ(sheet.draft().productURL, "https://example.com/kl-7");
}

// Passing existing lettering switches to edit mode: preset, shape and mark widgets are not created
// at all, and the form loads the lettering's body, font and flags.
TEST(EngravingSheetTest, EditingOffersOnlyTheLettering)
{
    Saves saves;
    const Lettering existing{"Старый текст", "Menlo", true, false};
    EngravingSheet sheet(EngravingPreset::inscription, existing, saves.action());
    sheet.show();
    EXPECT_TRUE(sheet.editing());
    EXPECT_EQ(child<QLabel>(sheet, "title")->text(), QStringLiteral("Изменить надпись"));
    EXPECT_EQ(child<QPushButton>(sheet, "save")->text(), QStringLiteral("Сохранить надпись"));
    for (const char* absent : {"preset", "frame", "ornament", "includeMark", "mark", "code", "productURL"})
        EXPECT_EQ(sheet.findChild<QWidget*>(QString::fromLatin1(absent)), nullptr) << absent;
    EXPECT_EQ(child<QPlainTextEdit>(sheet, "body")->toPlainText(), QStringLiteral("Старый текст"));
    EXPECT_EQ(child<QComboBox>(sheet, "font")->currentData().toString(), QStringLiteral("Menlo"));
    EXPECT_TRUE(child<QCheckBox>(sheet, "dropCap")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(sheet, "centered")->isChecked());

    child<QPlainTextEdit>(sheet, "body")->setPlainText(QStringLiteral("Новый текст"));
    saves.refusal = "Выбранная надпись недоступна для редактирования.";
    press(sheet);
    EXPECT_EQ(sheet.error().toStdString(), *saves.refusal);
    EXPECT_TRUE(sheet.isVisible());
    saves.refusal.reset();
    // The second press resends the same edited body and becomes calls[1].
    press(sheet);
    ASSERT_EQ(saves.calls.size(), 2u);
    // One layer, the new outline, left where the generator put it.
    ASSERT_EQ(saves.calls[1].size(), 1u);
    EXPECT_EQ(saves.calls[1][0].lettering, (Lettering{"Новый текст", "Menlo", true, false}));
    EXPECT_EQ(saves.calls[1][0].position, Layer().position);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// Here the sheet saves straight into a StudioStore. A code differing only in letter case from one
// already in the project is refused, and the refusal adds no layers.
TEST(EngravingSheetTest, StoreRefusesADuplicateCodeUntilTheCodeChanges)
{
    StudioStore store;
    EngravingSheet first(store, EngravingPreset::reverse);
    first.show();
    type(child<QLineEdit>(first, "code"), QStringLiteral("KL-1"));
    press(first);
    EXPECT_EQ(first.result(), QDialog::Accepted);
    // Text, code and shield, with the selection moved to the first of them.
    ASSERT_EQ(store.project().layers.size(), 3u);
    EXPECT_EQ(store.selected(), store.project().layers[0].id);

    EngravingSheet second(store, EngravingPreset::inscription);
    second.show();
    child<QPlainTextEdit>(second, "body")->setPlainText(QStringLiteral("Вторая"));
    toggle(child<QCheckBox>(second, "includeMark"));
    type(child<QLineEdit>(second, "code"), QStringLiteral("kl-1"));
    press(second);
    EXPECT_EQ(second.error(), QStringLiteral("Этот код уже есть в текущем проекте."));
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(store.project().layers.size(), 3u);

    // Typing appends, making the code kl-12; this save adds the lettering and its code layer, with
    // no frame or ornament.
    type(child<QLineEdit>(second, "code"), QStringLiteral("2"));
    press(second);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_EQ(store.project().layers.size(), 5u);
}

// Opening on an existing layer edits it in place: only its lettering changes, while its name and
// feed, set here to non-default values, survive.
TEST(EngravingSheetTest, StoreEditsTheLetteringOfTheLayerItWasOpenedFor)
{
    StudioStore store;
    laser::Project project = store.project();
    Layer lettering = laser::Artwork::text(Lettering{"Было", "Georgia", false, true});
    lettering.name = "Моя надпись";
    lettering.feed = 700;
    project.layers.push_back(lettering);
    // The store holds the layer before the sheet opens on it.
    kestrune::test::setProject(store, project);

    EngravingSheet sheet(store, lettering);
    sheet.show();
    EXPECT_TRUE(sheet.editing());
    child<QPlainTextEdit>(sheet, "body")->setPlainText(QStringLiteral("Стало"));
    press(sheet);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // Still one layer: the edit replaced the lettering instead of adding a layer.
    ASSERT_EQ(store.project().layers.size(), 1u);
    EXPECT_EQ(store.project().layers[0].lettering->body, "Стало");
    EXPECT_EQ(store.project().layers[0].name, "Моя надпись");
    EXPECT_EQ(store.project().layers[0].feed, 700);

    // The layer is gone by the time the user saves: the store's refusal keeps the sheet open.
    EngravingSheet again(store, store.project().layers[0]);
    again.show();
    kestrune::test::setProject(store, laser::Project());
    press(again);
    EXPECT_EQ(again.error(), QStringLiteral("Выбранная надпись недоступна для редактирования."));
    EXPECT_TRUE(again.isVisible());
}

// extraFonts takes the installed names and the lettering's font and returns the names to list
// after the featured ones.
TEST(EngravingSheetTest, ExtraFonts)
{
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::string current;
        std::vector<std::string> expected;
    };
    // Georgia and Menlo go as featured names, .Hidden for its leading dot; the current font is
    // appended only when the filtered list lacks it, and an empty install list gives nothing even
    // for Helvetica.
    const Case cases[] = {
        {"featured and hidden names dropped, order kept", {"Zed", "Georgia", ".Hidden", "Alpha", "Menlo"}, "Georgia",
            {"Zed", "Alpha"}},
        {"an installed current font is not repeated", {"Zed", "Alpha"}, "Alpha", {"Zed", "Alpha"}},
        {"a missing font is appended", {"Zed"}, "Missing-Regular", {"Zed", "Missing-Regular"}},
        {"even a hidden one, as the lettering names it", {"Zed"}, ".Hidden", {"Zed", ".Hidden"}},
        {"nothing installed", {}, "Helvetica", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EngravingSheet::extraFonts(c.installed, c.current), c.expected);
    }
}

// Featured fonts come first with the separator at index 10, installed extras follow, and a
// lettering font no list holds is added last and selected.
TEST(EngravingSheetTest, FontPickerListsFeaturedThenInstalledThenAMissingFont)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::inscription, Lettering{"а", "NoSuchFont-Regular", false, true}, saves.action());
    auto* font = child<QComboBox>(sheet, "font");
    ASSERT_GT(font->count(), 11);
    for (std::size_t i = 0; i < EngravingSheet::featured.size(); ++i)
        EXPECT_EQ(font->itemData(static_cast<int>(i)).toString().toStdString(), EngravingSheet::featured[i]);
    EXPECT_TRUE(font->itemText(10).isEmpty()); // the separator
    EXPECT_EQ(font->itemData(font->count() - 1).toString(), QStringLiteral("NoSuchFont-Regular"));
    EXPECT_EQ(font->currentIndex(), font->count() - 1);

    // An installed font shows by its PostScript name; picking it drops the missing one.
    const std::vector<std::string> installed = InstalledFonts::postScriptNames();
    const std::vector<std::string> extra = EngravingSheet::extraFonts(installed, "Georgia");
    ASSERT_FALSE(extra.empty());
    const QString picked = QString::fromStdString(extra.front());
    choose(font, picked);
    EXPECT_EQ(sheet.draft().lettering.font, extra.front());
    EXPECT_EQ(font->currentData().toString(), picked);
    // Once another font is picked, the missing font's item is removed, so findData gives -1.
    EXPECT_EQ(font->findData(QStringLiteral("NoSuchFont-Regular")), -1);
}

TEST(EngravingSheetTest, InstalledFontsHaveNamesAndFeaturedFontsShowTheirs)
{
    // Uses the machine's fonts: the list must be non-empty, its first name must occur once, and
    // displayName answers for an installed name and not for an unknown one.
    const std::vector<std::string> names = InstalledFonts::postScriptNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), names.front()), 1);
    EXPECT_TRUE(InstalledFonts::displayName(names.front()));
    EXPECT_FALSE(InstalledFonts::displayName("NoSuchFont-Regular"));
}

// The thumbnail renders in the sheet's thread pool after text changes settle; previewChanged marks
// each new result, and preview() is empty for a blank or refused text.
TEST(EngravingSheetTest, ThumbnailFollowsOnlyTheLatestText)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::inscription, std::nullopt, saves.action());
    QSignalSpy changed(&sheet, &EngravingSheet::previewChanged);
    sheet.show();
    // The empty text renders nothing: the first result is a blank thumbnail.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(sheet.preview());
    changed.clear();

    // A burst of keystrokes in one turn of the event loop gives one render, of the final text.
    auto* body = child<QPlainTextEdit>(sheet, "body");
    type(body, QStringLiteral("Лес"));
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_TRUE(sheet.preview());
    EXPECT_EQ(sheet.preview()->lettering, (Lettering{"Лес", "Georgia", false, true}));
    // Two settle periods give any further render time to arrive, so a count of one proves there
    // was no extra render.
    QTest::qWait(2 * EngravingSheet::thumbnailSettleMilliseconds);
    EXPECT_EQ(changed.count(), 1);

    // A text that changes while its render waits is never shown; the outline stays meanwhile.
    changed.clear();
    QTest::keyClick(body, Qt::Key_A);
    EXPECT_EQ(sheet.preview()->lettering->body, "Лес");
    QTest::keyClick(body, Qt::Key_Backspace);
    QTest::keyClick(body, Qt::Key_B);
    ASSERT_TRUE(changed.wait(5000));
    // "Лесa" was replaced before its render could show, so the first change seen is "Лесb".
    EXPECT_EQ(sheet.preview()->lettering->body, "Лесb");

    // The frame, ornament and mark do not touch the thumbnail.
    changed.clear();
    choose(child<QComboBox>(sheet, "frame"), QStringLiteral("Щит"));
    QTest::qWait(2 * EngravingSheet::thumbnailSettleMilliseconds);
    // No change over two settle periods: the shield is not part of the preview's lettering.
    EXPECT_EQ(changed.count(), 0);

    // A refused text empties it.
    body->clear();
    // Clearing leaves an empty body, which the generator refuses, so the new result is no preview.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(sheet.preview());
}

// A render that lands after the text changed, but before the change restarted the render (in the
// next turn of the event loop), is dropped for its text alone: the thumbnail never shows a text
// that is no longer typed.
TEST(EngravingSheetTest, ARenderOfAnEarlierTextIsDropped)
{
    Saves saves;
    EngravingSheet sheet(EngravingPreset::inscription, std::nullopt, saves.action());
    auto* body = child<QPlainTextEdit>(sheet, "body");
    body->setPlainText(QStringLiteral("Лес"));
    auto* pool = sheet.findChild<QThreadPool*>();
    ASSERT_NE(pool, nullptr);
    QSignalSpy changed(&sheet, &EngravingSheet::previewChanged);
    // The pool is held from before show, so no render runs until release().
    test::HeldPool held(*pool);
    sheet.show();
    // A timer started after the render's settle wait, and no shorter, fires after it: then the
    // render waits in the pool's queue.
    bool settled = false;
    QTimer::singleShot(EngravingSheet::thumbnailSettleMilliseconds, Qt::PreciseTimer, [&] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 10'000));
    held.release();
    pool->waitForDone(); // the render of "Лес" has posted its result
    body->setPlainText(QStringLiteral("Поле")); // its restart is posted after that result
    // Exactly one change, showing "Поле": the "Лес" result already posted is dropped because the
    // text no longer matches.
    ASSERT_TRUE(changed.wait(10'000));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(sheet.preview());
    EXPECT_EQ(sheet.preview()->lettering->body, "Поле");
}

TEST(EngravingSheetTest, ClosingWhileARenderRunsDropsIt)
{
    Saves saves;
    // On the heap so it can be deleted while the dedication render, started after the settle wait,
    // may still be running.
    auto* sheet = new EngravingSheet(EngravingPreset::dedication, std::nullopt, saves.action());
    sheet->show();
    QTest::qWait(EngravingSheet::thumbnailSettleMilliseconds + 5);
    delete sheet; // waits for the render; its result must not reach the deleted sheet
    // A short run of the event loop delivers anything posted; the test passes if nothing reaches
    // the freed sheet.
    QTest::qWait(50);
    SUCCEED();
}

// On screens lower than the sheet, every preset's sheet fits the free area with its buttons whole.
TEST(EngravingSheetTest, FitsSmallScreensWithItsButtonsWhole)
{
    // Every preset on every small screen, since the presets show different fields.
    for (const char* screen : test::smallScreens) {
        for (const EngravingPreset preset : EngravingPreset::allCases) {
            SCOPED_TRACE(std::string(screen) + " " + std::string(preset.rawValue()));
            Saves saves;
            EngravingSheet sheet(preset, std::nullopt, saves.action());
            // Stops this case if showOn fails fatally, before the checks run on a sheet that was
            // never placed.
            ASSERT_NO_FATAL_FAILURE(test::showOn(sheet, screen));
            test::expectInsideItsScreen(sheet);
            for (const char* button : {"cancel", "save"})
                test::expectWhole(sheet, sheet.findChild<QPushButton*>(QString::fromLatin1(button)));
        }
    }
}

} // namespace
} // namespace kestrune
