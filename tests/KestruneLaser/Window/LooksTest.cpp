/*
 * Checks how the window looks at its smallest size, 1040 × 660. Each test resizes and shows a
 * fresh TestWindow, opens or sets a project, and switches side tabs or preview modes through the
 * studio. It lets the layout settle, then inspects the geometry, palettes, font metrics or grabbed
 * pixels of widgets found by object name. Colour checks scan a grabbed image for any pixel near a
 * theme colour. Text checks compare a label's width with its text's horizontal advance, so they
 * hold for whatever font the platform supplies.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Sheets/EngravingPreset.hpp"
#include "KestruneLaser/Toolkit/ElidedLabel.hpp"
#include "KestruneLaser/Toolkit/PopUpPicker.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/LayerList.hpp"
#include "KestruneLaser/Window/PreviewStrip.hpp"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace kestrune {
namespace {

using test::TestWindow;

// The window size every layout check here starts from.
constexpr QSize smallestWindow(1040, 660);

// Whether some pixel of the image is within `tolerance` of the colour on every channel.
bool shows(const QImage& image, QColor colour, int tolerance = 6)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// The widget's rendering as an image in device pixels; shows() scans all of it, so the device
// pixel ratio does not matter there.
QImage picture(QWidget* widget) { return widget->grab().toImage(); }

class LooksTest : public ::testing::Test {
protected:
    // Waiting for exposure means grabs and geometry come from a laid-out, shown window.
    void SetUp() override
    {
        bench.window.resize(smallestWindow);
        bench.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench.window));
    }

    // Three rounds of event processing, so that layout requests posted while earlier ones were
    // handled also get to run.
    void settleLayout()
    {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    TestWindow bench;
};

TEST_F(LooksTest, TheSidePanelScrollsOnlyWhenItMustAndKeepsOneWidth)
{
    auto* panel = bench.find<QScrollArea>("sidePanel");
    auto* tabs = bench.find<SegmentedControl>("tabPicker");
    settleLayout();
    // The empty project's layer tab must fit in the panel without a scroll bar.
    EXPECT_FALSE(panel->verticalScrollBar()->isVisible()); // the hint of an empty project fits
    const QRect layerTab = tabs->geometry();

    bench.studio().setTab(SideTab::machine);
    settleLayout();
    // The machine tab is taller than the panel, so the bar appears. The panel's content must still
    // fit within the viewport, beside the bar.
    EXPECT_TRUE(panel->verticalScrollBar()->isVisible());
    EXPECT_LE(panel->widget()->width(), panel->viewport()->width()); // nothing runs under the bar
    // The tab picker keeps the same geometry whether or not the bar shows, on every tab.
    EXPECT_EQ(tabs->geometry(), layerTab);

    bench.studio().setTab(SideTab::motion);
    settleLayout();
    EXPECT_EQ(tabs->geometry(), layerTab);
}

TEST_F(LooksTest, WhileBusyCheckedSegmentsAndTheSelectedRowLookDisabled)
{
    bench.open(test::rectangleProject());
    bench.store.setSelected(bench.store.project().layers[0].id);
    settleLayout();
    auto* modes = bench.find<SegmentedControl>("modePicker");
    auto* rows = bench.find<QListWidget>("layerRows");
    // Both the checked segment and the selected row show the accent while enabled; these are
    // preconditions for the disabled check.
    ASSERT_TRUE(shows(picture(modes), Theme::accent()));
    ASSERT_TRUE(shows(picture(rows->viewport()), Theme::accent()));

    bench.find<QWidget>("mainRow")->setEnabled(false); // as the window does while busy
    // A wider tolerance of 20 means that even a slightly dimmed accent counts as still looking
    // enabled.
    EXPECT_FALSE(shows(picture(modes), Theme::accent(), 20));
    EXPECT_FALSE(shows(picture(rows->viewport()), Theme::accent(), 20));
}

TEST_F(LooksTest, StatusTextsEitherFitOrEndInAnEllipsis)
{
    laser::Project project = test::rectangleProject();
    project.layers[0].name = "Слой";
    bench.open(project);
    bench.store.setSelected(bench.store.project().layers[0].id);
    auto* strip = bench.find<PreviewStrip>("previewStrip");
    bench.studio().setShowOriginal(false);
    bench.window.resize(smallestWindow);
    settleLayout();
    auto* status = strip->findChild<QWidget*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    // A fixed width of 260 px for the status row's parent forces the texts to compete for space.
    status->parentWidget()->setFixedWidth(260); // narrower than the texts side by side
    settleLayout();
    const QList<QLabel*> labels = status->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    int shortened = 0;
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        // No label may run past the status widget's right edge.
        EXPECT_LE(label->geometry().right(), status->width());
        // A label narrower than its text must draw "…": only an eliding one does.
        const bool fits = label->width() >= label->fontMetrics().horizontalAdvance(label->text());
        // Only ElidedLabel draws an ellipsis. A plain QLabel narrower than its text would cut it
        // off silently, so any label that does not fit must be an ElidedLabel.
        EXPECT_TRUE(fits || QString::fromUtf8(label->metaObject()->className()) == QStringLiteral("kestrune::ElidedLabel"));
        shortened += fits ? 0 : 1;
    }
    // At least one label must be narrower than its text, or the narrowing above tested nothing.
    EXPECT_GT(shortened, 0) << "the texts fit side by side, so none was shortened";

    bench.studio().setPreview(PreviewMode::toolpath);
    settleLayout();
    auto* legend = strip->findChild<QLabel*>(QStringLiteral("legend"));
    ASSERT_NE(legend, nullptr);
    // In toolpath mode the strip shows a legend, which must also be an ElidedLabel.
    EXPECT_STREQ(legend->metaObject()->className(), "kestrune::ElidedLabel");
}

// Every pop-up picker of the panels and the design sheet, at the smallest window, shows its entry
// whole or ending in "…" (Qt's own picker cut "Выберите материал" to "Выберите материа").
TEST_F(LooksTest, EveryPickerShowsItsEntryWholeOrEndingInAnEllipsis)
{
    bench.open(test::rectangleProject());
    bench.store.setSelected(bench.store.project().layers[0].id);
    QList<QComboBox*> pickers;
    // Visits each side tab and then the engraving sheet, collecting every visible combo box once.
    // A picker shown on several tabs is still checked only once.
    for (const SideTab tab : {SideTab::layer, SideTab::machine, SideTab::motion}) {
        bench.studio().setTab(tab);
        settleLayout();
        for (QComboBox* picker : bench.window.findChildren<QComboBox*>()) {
            if (picker->isVisible() && !pickers.contains(picker))
                pickers.append(picker);
        }
    }
    bench.studio().presentEngravingSheet(EngravingPreset::inscription);
    settleLayout();
    for (QComboBox* picker : bench.window.findChildren<QComboBox*>()) {
        if (picker->isVisible() && !pickers.contains(picker))
            pickers.append(picker);
    }
    // At least seven distinct pickers must have been found, so a tab that failed to show its
    // pickers cannot pass unnoticed.
    ASSERT_GE(pickers.size(), 7); // operation, port, laser, material; preset, font, frame, ornament
    for (QComboBox* picker : pickers) {
        SCOPED_TRACE(picker->accessibleName().toStdString());
        // Every picker must be a PopUpPicker, whose shownText is the text it actually draws.
        auto* popUp = qobject_cast<PopUpPicker*>(picker);
        ASSERT_NE(popUp, nullptr);
        const QString shown = popUp->shownText();
        // U+2026 is the single ellipsis character. The drawn text is either the whole entry or
        // ends in it, and it never exceeds the picker's width.
        EXPECT_TRUE(shown == picker->currentText() || shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(picker->fontMetrics().horizontalAdvance(shown), picker->width());
    }
}

// The status row's labels are sized by their texts' width; the size of a 46 mm square, sized so,
// was drawn as "46 × 46 …".
TEST_F(LooksTest, ALabelSizedToItsTextDrawsItWhole)
{
    for (const QString& text : {QStringLiteral("46 × 46 мм"), QStringLiteral("80 × 14,203 мм"), QStringLiteral("Полутона")}) {
        SCOPED_TRACE(text.toStdString());
        ElidedLabel elided;
        QLabel plain;
        // The eliding label and a plain QLabel get the same text and are both resized to the
        // eliding label's size hint. If that hint were too small, the eliding label would draw "…"
        // where the plain one draws the whole text, and the two pictures would differ.
        for (QLabel* label : {static_cast<QLabel*>(&elided), &plain}) {
            label->setText(text);
            label->resize(elided.sizeHint());
        }
        EXPECT_EQ(picture(&elided), picture(&plain));
    }
}

TEST_F(LooksTest, TheToolpathMessageStaysOnOneLineWhenTheCanvasHasRoom)
{
    laser::Project project = test::rectangleProject();
    // With its only layer disabled, the plan is empty and the canvas shows a message instead of a
    // path.
    project.layers[0].enabled = false; // nothing to plan: the canvas says so
    test::setProject(bench.store, project);
    // Waits until the store has compiled the current project, so the message belongs to this
    // project and not to the previous one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.store.compiled() == PlanInput::of(bench.store.project()); }, 10'000));
    bench.studio().setPreview(PreviewMode::toolpath);
    settleLayout();
    auto* message = bench.find<QLabel>("planMessage");
    ASSERT_TRUE(message->isVisible());
    ASSERT_FALSE(message->text().isEmpty());
    // The text fits the label's contents minus the margin on both sides.
    EXPECT_GE(message->contentsRect().width() - 2 * message->margin(),
        message->fontMetrics().horizontalAdvance(message->text()));
    // The height stays under two line spacings plus margins plus 4 px of slack, that is, one line
    // of text.
    EXPECT_LT(message->height(), 2 * message->fontMetrics().lineSpacing() + 2 * message->margin() + 4);
}

TEST_F(LooksTest, TheStripsEnabledButtonsDoNotLookDisabled)
{
    bench.open(test::rectangleProject());
    settleLayout();
    auto* strip = bench.find<PreviewStrip>("previewStrip");
    auto* place = strip->findChild<QPushButton*>(QStringLiteral("placeOnBed"));
    ASSERT_TRUE(place->isVisible() && place->isEnabled());
    // The enabled text colour must be the theme's primary text and must differ from the palette's
    // disabled colour, so an enabled button cannot look greyed out.
    const QColor disabledText = place->palette().color(QPalette::Disabled, QPalette::ButtonText);
    const QColor text = place->palette().color(QPalette::Active, QPalette::ButtonText);
    EXPECT_EQ(text, Theme::primaryText());
    EXPECT_NE(text, disabledText);

    bench.studio().setPreview(PreviewMode::toolpath);
    settleLayout();
    auto* play = strip->findChild<QToolButton*>(QStringLiteral("play"));
    ASSERT_TRUE(play->isVisible() && play->isEnabled());
    // The play button, shown only in toolpath mode, uses the same primary text colour.
    EXPECT_EQ(play->palette().color(QPalette::Active, QPalette::ButtonText), Theme::primaryText());
}

TEST_F(LooksTest, TheAccentIsTheWindowsHighlight)
{
    // The application palette's highlight is the accent, so widgets that paint with the highlight
    // role use it.
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Highlight), Theme::accent());
    bench.open(test::rectangleProject());
    bench.studio().setPreview(PreviewMode::toolpath);
    settleLayout();
    auto* slider = bench.find<QSlider>("fraction");
    ASSERT_TRUE(slider->isVisible());
    const QImage groove = picture(slider);
    // The slider's filled groove shows the accent within 24 and none of one other specific colour
    // within 10.
    EXPECT_TRUE(shows(groove, Theme::accent(), 24)); // the filled groove, not the style's blue
    EXPECT_FALSE(shows(groove, QColor(0x30, 0x8c, 0xc6), 10));
}

} // namespace
} // namespace kestrune
