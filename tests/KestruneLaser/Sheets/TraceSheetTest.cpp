#include "KestruneLaser/Sheets/TraceSheet.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/ContourPreview.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"
#include "KestruneLaser/Toolkit/Stepper.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Toolkit/ScreenTesting.hpp"

#include "LaserCore/Plan/Planner.hpp"
#include "KestruneLaser/Support/HeldPool.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

using laser::Layer;
using laser::Operation;

constexpr int resultWait = 10'000; // ms, a generous bound for a sanitizer build

// A 40 × 30 mm photograph of a dark square on white, with the source's own laser settings.
Layer photograph(bool withMask = false)
{
    std::vector<std::uint8_t> pixels(64 * 48, 255);
    for (int y = 12; y < 36; ++y)
        for (int x = 16; x < 48; ++x)
            pixels[static_cast<std::size_t>(y * 64 + x)] = 20;
    const laser::Raster raster{64, 48, std::move(pixels)};
    Layer layer("фото", 40, 30, {}, raster);
    layer.feed = 1200;
    layer.power = 40;
    layer.passes = 2;
    layer.interval = 0.15;
    if (withMask)
        layer.mask = raster;
    return layer;
}

struct Fixture {
    explicit Fixture(Layer source = photograph(), laser::Machine machine = {})
        : sheet(std::move(source), machine, [this](Layer layer) { saved.push_back(std::move(layer)); }),
          applied(&sheet, &TraceSheet::roundApplied)
    {
    }

    template <typename Widget>
    Widget* child(const char* name)
    {
        auto* found = sheet.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    bool shown(const char* name)
    {
        const QWidget* widget = sheet.findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&sheet);
    }

    // At the indicator: a click in the middle of a wide row would miss the box and its text.
    void toggle(const char* name)
    {
        auto* box = child<QCheckBox>(name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }

    QString status() { return shown("status") ? child<QLabel>("status")->text() : QString(); }
    bool createEnabled() { return child<QPushButton>("create")->isEnabled(); }
    bool waitForRound() { return applied.wait(resultWait); }

    void typeInto(const char* field, const QString& text)
    {
        QLineEdit* edit = child<NumberField>(field)->field();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    std::vector<Layer> saved;
    TraceSheet sheet;
    QSignalSpy applied;
};

const QString computing = QStringLiteral("Расчёт предпросмотра и времени…");

TEST(TraceSheetTest, FirstRoundUsesTheStartingSettings)
{
    Fixture f;
    EXPECT_EQ(f.sheet.options(), (TraceOptions{128, 3, false, Operation::line, 1200, 40, 2, 0.15}));
    f.sheet.show();
    EXPECT_EQ(f.sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(f.child<QLabel>("title")->text(), QStringLiteral("Векторизация растра"));
    EXPECT_EQ(f.status(), computing);
    EXPECT_FALSE(f.createEnabled());
    EXPECT_FALSE(f.shown("silhouette")); // no mask
    EXPECT_FALSE(f.shown("interval")); // line
    EXPECT_FALSE(f.shown("error"));
    EXPECT_TRUE(f.shown("source"));
    EXPECT_EQ(f.child<QLabel>("previewCaption")->text(), QStringLiteral("Предпросмотр гравировки"));

    ASSERT_TRUE(f.waitForRound());
    ASSERT_TRUE(f.sheet.trace());
    EXPECT_EQ(f.sheet.renderedOptions(), f.sheet.options());
    EXPECT_FALSE(f.sheet.trace()->contours.empty());
    EXPECT_EQ(f.sheet.trace()->operation, Operation::line);
    EXPECT_EQ(f.sheet.trace()->feed, 1200);
    EXPECT_EQ(f.sheet.trace()->power, 40);
    EXPECT_EQ(f.sheet.trace()->passes, 2);
    ASSERT_TRUE(f.sheet.estimate());
    const double seconds = laser::Planner::preview(*f.sheet.trace(), laser::Machine()).estimatedSeconds;
    EXPECT_EQ(*f.sheet.estimate(), seconds);
    EXPECT_EQ(f.status(), QStringLiteral("Прогноз обработки ") + PreviewDuration::text(seconds));
    EXPECT_EQ(f.child<QLabel>("status")->toolTip(), PreviewDuration::detail());
    EXPECT_TRUE(f.createEnabled());
    EXPECT_TRUE(f.child<ContourPreview>("preview")->hasLayer());
}

TEST(TraceSheetTest, CreatedLayerCarriesTheSettingsShown)
{
    Fixture f;
    f.sheet.show();
    ASSERT_TRUE(f.waitForRound());

    // A change makes the result stale at once: Return does nothing until the new round lands.
    auto* operation = f.child<QComboBox>("operation");
    operation->setCurrentIndex(1);
    emit operation->activated(1);
    EXPECT_EQ(f.sheet.options().operation, Operation::fill);
    EXPECT_FALSE(f.createEnabled());
    EXPECT_EQ(f.status(), computing);
    QTest::keyClick(&f.sheet, Qt::Key_Return);
    EXPECT_TRUE(f.saved.empty());
    EXPECT_TRUE(f.sheet.isVisible());

    ASSERT_TRUE(f.waitForRound());
    EXPECT_TRUE(f.createEnabled());
    QTest::keyClick(&f.sheet, Qt::Key_Return);
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].operation, Operation::fill);
    EXPECT_EQ(f.saved[0].interval, 0.15);
    EXPECT_EQ(f.saved[0], *f.sheet.trace());
    EXPECT_EQ(f.sheet.result(), QDialog::Accepted);
}

TEST(TraceSheetTest, ThresholdFieldAndSliderShareOneUnclampedValue)
{
    Fixture f;
    f.sheet.show();
    auto* slider = f.child<QSlider>("thresholdSlider");
    EXPECT_EQ(slider->value(), 128);

    f.typeInto("threshold", QStringLiteral("300"));
    EXPECT_EQ(f.sheet.options().threshold, 300);
    EXPECT_EQ(slider->value(), 255);
    // The slider's own end does not write back over the typed value.
    EXPECT_EQ(f.sheet.options().threshold, 300);

    f.child<NumberField>("threshold")->field()->clearFocus();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(f.sheet.options().threshold, 254);
    EXPECT_EQ(f.child<NumberField>("threshold")->field()->text(), NumberField::format(254));

    // The tracer refuses 300 only if the value reaches it; the last value, 254, is what runs.
    ASSERT_TRUE(f.waitForRound());
    EXPECT_EQ(f.sheet.renderedOptions()->threshold, 254);
}

TEST(TraceSheetTest, TracingFailureShowsOnlyTheRedLine)
{
    Fixture f;
    f.sheet.show();
    f.typeInto("threshold", QStringLiteral("300"));
    ASSERT_TRUE(f.waitForRound());
    EXPECT_FALSE(f.sheet.trace());
    EXPECT_EQ(f.sheet.error(), QStringLiteral("Выберите растр и корректные параметры трассировки."));
    EXPECT_TRUE(f.shown("error"));
    EXPECT_EQ(f.child<QLabel>("error")->text(), f.sheet.error());
    EXPECT_FALSE(f.shown("status"));
    EXPECT_FALSE(f.createEnabled());
    EXPECT_FALSE(f.child<ContourPreview>("preview")->hasLayer());

    // Any change clears the error and computes again.
    QTest::mouseClick(f.child<Stepper>("minimum")->incrementButton(), Qt::LeftButton);
    EXPECT_EQ(f.sheet.options().minimum, 4);
    EXPECT_TRUE(f.sheet.error().isEmpty());
    EXPECT_FALSE(f.shown("error"));
    EXPECT_EQ(f.status(), computing);
}

// A round that lands after the settings changed, but before the change restarted the rounds (in
// the next turn of the event loop), is dropped for its settings alone: only a round of the
// settings shown is ever applied.
TEST(TraceSheetTest, ARoundForEarlierSettingsIsDropped)
{
    Fixture f;
    auto* pool = f.sheet.findChild<QThreadPool*>();
    ASSERT_NE(pool, nullptr);
    test::HeldPool held(*pool);
    f.sheet.show();
    // A timer started after the round's settle wait, and no shorter, fires after it: then the
    // round waits in the pool's queue.
    bool settled = false;
    QTimer::singleShot(TraceSheet::traceSettleMilliseconds, Qt::PreciseTimer, [&] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, resultWait));
    held.release();
    pool->waitForDone(); // the round for threshold 128 has posted its result
    f.child<QSlider>("thresholdSlider")->setValue(100); // its restart is posted after that result
    ASSERT_TRUE(f.waitForRound());
    EXPECT_EQ(f.applied.count(), 1);
    ASSERT_TRUE(f.sheet.renderedOptions());
    EXPECT_EQ(f.sheet.renderedOptions()->threshold, 100);
    EXPECT_EQ(f.sheet.renderedOptions(), f.sheet.options());
}

TEST(TraceSheetTest, PlanningFailureLeavesTheTraceCreatable)
{
    Fixture f;
    f.sheet.show();
    f.typeInto("feed", QStringLiteral("0"));
    ASSERT_TRUE(f.waitForRound());
    ASSERT_TRUE(f.sheet.trace());
    ASSERT_TRUE(f.sheet.estimateError());
    EXPECT_FALSE(f.sheet.estimate());
    EXPECT_EQ(f.status(), *f.sheet.estimateError());
    EXPECT_FALSE(f.shown("error"));
    EXPECT_TRUE(f.createEnabled());
    QTest::mouseClick(f.child<QPushButton>("create"), Qt::LeftButton);
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].feed, 0);
}

TEST(TraceSheetTest, PreviewInkAndOperationFields)
{
    laser::Machine machine;
    machine.maxPWM = 1000;
    Fixture f(photograph(true), machine);
    f.sheet.show();
    EXPECT_TRUE(f.shown("silhouette"));
    const std::optional<std::uint8_t> shade = f.sheet.options().engravingShade(machine);
    ASSERT_TRUE(shade);
    EXPECT_EQ(f.sheet.engravingTone(), Theme::grey(*shade / 255.0));

    auto* operation = f.child<QComboBox>("operation");
    EXPECT_EQ(operation->itemText(0), QStringLiteral("Контур"));
    EXPECT_EQ(operation->itemText(1), QStringLiteral("Заливка"));
    operation->setCurrentIndex(1);
    emit operation->activated(1);
    EXPECT_TRUE(f.shown("interval"));
    operation->setCurrentIndex(0);
    emit operation->activated(0);
    EXPECT_FALSE(f.shown("interval"));

    f.typeInto("power", QStringLiteral("150"));
    EXPECT_EQ(f.sheet.engravingTone(), Theme::white());

    f.toggle("showContours");
    EXPECT_EQ(f.child<QLabel>("previewCaption")->text(), QStringLiteral("Контуры"));
    // The view state is not a setting: nothing restarts.
    EXPECT_EQ(f.sheet.options().power, 150);
}

TEST(TraceSheetTest, SilhouetteTracesTheMask)
{
    Fixture f(photograph(true));
    f.sheet.show();
    f.toggle("silhouette");
    EXPECT_TRUE(f.sheet.options().silhouette);
    ASSERT_TRUE(f.waitForRound());
    EXPECT_EQ(f.sheet.renderedOptions(), f.sheet.options());
    // The mask is on over the paper and off over the square: a frame with a square hole.
    EXPECT_TRUE(f.sheet.error().isEmpty());
    ASSERT_TRUE(f.sheet.trace());
    EXPECT_EQ(f.sheet.trace()->contours.size(), 2u);
}

TEST(TraceSheetTest, SettingsChangedWhileTracingAreNeverMixedWithTheOldResult)
{
    Fixture f;
    f.sheet.show();
    ASSERT_TRUE(f.waitForRound());
    auto* passes = f.child<Stepper>("passes");
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(passes->incrementButton(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet.trace());
    EXPECT_FALSE(f.createEnabled());
    ASSERT_TRUE(f.waitForRound());
    EXPECT_EQ(f.sheet.renderedOptions()->passes, 5);
    EXPECT_EQ(f.sheet.trace()->passes, 5);
    EXPECT_EQ(f.applied.count(), 2);
}

TEST(TraceSheetTest, StoreAddsTheTraceAndSwitchesTheSourceOff)
{
    StudioStore store;
    laser::Project project = store.project();
    project.machine.maxPWM = 255;
    project.layers.push_back(photograph());
    kestrune::test::setProject(store, project);
    const Layer source = store.project().layers[0];

    TraceSheet sheet(store, source);
    QSignalSpy applied(&sheet, &TraceSheet::roundApplied);
    // The machine is the one the project had when the sheet opened.
    store.updateMachine([](laser::Machine& machine) { machine.maxPWM = 1000; });
    sheet.show();
    ASSERT_TRUE(applied.wait(resultWait));
    laser::Machine opened = project.machine;
    EXPECT_EQ(*sheet.estimate(), laser::Planner::preview(*sheet.trace(), opened).estimatedSeconds);
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("create")), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(store.project().layers.size(), 2u);
    EXPECT_FALSE(store.project().layers[0].enabled);
    EXPECT_EQ(store.project().layers[1], *sheet.trace());
}

TEST(TraceSheetTest, EscapeClosesWithoutSavingAndStopsTheRound)
{
    Fixture f;
    f.sheet.show();
    QTest::keyClick(&f.sheet, Qt::Key_Escape);
    EXPECT_EQ(f.sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(f.sheet.isVisible());
    EXPECT_FALSE(f.applied.wait(3 * TraceSheet::traceSettleMilliseconds));
    EXPECT_TRUE(f.saved.empty());
}

TEST(TraceSheetTest, ClosingWhileTracingDropsTheRound)
{
    std::vector<Layer> saved;
    auto* sheet = new TraceSheet(photograph(), {}, [&saved](Layer layer) { saved.push_back(std::move(layer)); });
    sheet->show();
    QTest::qWait(TraceSheet::traceSettleMilliseconds + 5);
    delete sheet;
    QTest::qWait(50);
    EXPECT_TRUE(saved.empty());
}

// On a screen lower than the sheet (1024 × 600 under a panel) the sheet fits the free area, its
// content scrolls and its buttons are whole, before and after its first round lands.
TEST(TraceSheetTest, FitsSmallScreensWithItsButtonsWhole)
{
    for (const char* screen : test::smallScreens) {
        SCOPED_TRACE(screen);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(test::showOn(f.sheet, screen));
        for (const bool landed : {false, true}) {
            if (landed) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return f.child<QPushButton>("create")->isEnabled(); }, resultWait));
            }
            test::expectInsideItsScreen(f.sheet);
            for (const char* button : {"cancel", "create"})
                test::expectWhole(f.sheet, f.child<QPushButton>(button));
        }
    }
}

} // namespace
} // namespace kestrune
