/*
 * Checks the preview strip under the canvas, built on a StudioStore and a ViewState, against what
 * each preview mode shows. In the toolpath view it shows the simulation controls and the job
 * estimate. In the artwork view it shows a selected layer's size, operation and preview state, and
 * on the right it offers the place-on-bed button or the axis hint. The fixture connects the
 * strip's three user signals back into the ViewState, so a click travels the same path as in the
 * window; a change made directly on the ViewState must reach the widgets without the strip
 * signalling it again. Texts are compared under a scoped locale, which sets the decimal and group
 * separators and the percent spacing.
 */
#include "KestruneLaser/Window/PreviewStrip.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"
#include "KestruneLaser/Support/LocaleScope.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using test::LocaleScope;

class PreviewStripTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A height of 12.5 has a fraction, so the status text shows the locale's decimal
        // separator: "12,5" under the Russian locale and "12.5" under the English one.
        layer = laser::Layer::rectangle();
        layer.width = 40;
        layer.height = 12.5;
        // The user's changes are applied as the window applies them.
        QObject::connect(&strip, &PreviewStrip::playingChanged, &view, &ViewState::setPlaying);
        QObject::connect(&strip, &PreviewStrip::fractionChanged, &view, &ViewState::setFraction);
        QObject::connect(&strip, &PreviewStrip::previewChanged, &view, &ViewState::setMode);
    }

    // Keeps the store's other project settings and swaps only the layers, through the test-only
    // store access.
    void install(std::vector<laser::Layer> layers)
    {
        laser::Project project = store.project();
        project.layers = std::move(layers);
        kestrune::test::setProject(store, project);
    }

    void plan()
    {
        // Planning is asynchronous; the helper waits up to ten seconds for a published plan. A
        // fatal failure inside this void helper returns only from the helper.
        store.rebuild(PlanInput::of(store.project()), {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.plan() != nullptr; }, 10'000));
    }

    void preview()
    {
        // has_value turns true for a failed preview too, which the failed-preview test relies on
        // to reach its error.
        store.updateEngravingPreview(store.engravingRequest(), {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.engravingPreview().has_value(); }, 10'000));
    }

    // The texts of the status row's left part, in order.
    QStringList status() const
    {
        QStringList texts;
        // findChildren also returns hidden labels, so the expected lists hold only if the strip
        // removes the labels it no longer shows rather than hiding them.
        for (const QLabel* label : strip.findChild<QWidget*>("status")->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }

    // Yields nullptr when no label of that name exists under "status", which the failed-preview
    // test checks for the duration label.
    QLabel* statusLabel(const char* name) const { return strip.findChild<QWidget*>("status")->findChild<QLabel*>(name); }
    QWidget* child(const char* name) const { return strip.findChild<QWidget*>(name); }

    laser::Layer layer;
    StudioStore store;
    ViewState view;
    // Members are built in declaration order, so the strip is built after the store and view it
    // takes and destroyed before them.
    PreviewStrip strip{store, view};
};

TEST_F(PreviewStripTest, SimulationControlsInTheToolpathView)
{
    const LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    install({layer});
    view.setMode(PreviewMode::toolpath);
    // The controls stay hidden until the store holds a plan with moves.
    EXPECT_TRUE(child("simulation")->isHidden()); // no plan yet
    plan();
    ASSERT_FALSE(store.plan()->moves.empty());
    EXPECT_FALSE(child("simulation")->isHidden());

    auto* play = strip.findChild<QToolButton*>("play");
    auto* slider = strip.findChild<QSlider*>("fraction");
    auto* percent = strip.findChild<QLabel*>("percent");
    QSignalSpy playing(&strip, &PreviewStrip::playingChanged);
    QSignalSpy fraction(&strip, &PreviewStrip::fractionChanged);
    EXPECT_EQ(play->text(), "Проиграть");
    EXPECT_EQ(slider->accessibleName(), "Ход симуляции");
    // The fraction starts at 1.0, shown as 100; the Russian locale puts a no-break space between
    // the number and the percent sign.
    EXPECT_EQ(percent->text(), QString("100") + QChar(0x00A0) + "%");

    // The click emits playingChanged(true), and the fixture's connection feeds it to the
    // ViewState, which flips the button's text.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_EQ(playing.count(), 1);
    EXPECT_EQ(playing.at(0).at(0), true);
    EXPECT_EQ(play->text(), "Пауза");

    // Changes made on the ViewState reach the widgets without strip signals: 0.5 shows as 50 and
    // as slider value 500, so the slider counts thousandths, and both spy counts stay where they
    // were.
    view.setFraction(0.5);
    view.setPlaying(false);
    EXPECT_EQ(percent->text(), QString("50") + QChar(0x00A0) + "%");
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(play->text(), "Проиграть");
    EXPECT_EQ(fraction.count(), 0);
    EXPECT_EQ(playing.count(), 1);

    slider->setFocus();
    // End moves the slider to its maximum, which the strip reports as exactly 1.0.
    QTest::keyClick(slider, Qt::Key_End);
    ASSERT_EQ(fraction.count(), 1);
    EXPECT_EQ(fraction.at(0).at(0), 1.0);

    // The estimate comes from the plan's estimatedSeconds, formatted by PreviewDuration.
    EXPECT_EQ(strip.findChild<QLabel*>("estimate")->text(),
        "Прогноз задания " + PreviewDuration::text(store.plan()->estimatedSeconds));
    EXPECT_EQ(strip.findChild<QLabel*>("estimate")->toolTip(), PreviewDuration::detail());

    // A layer selected in the toolpath view: the status row still shows the plan message.
    store.setSelected(layer.id);
    // Unlike the artwork view, the toolpath view gives a selected layer no size or operation
    // labels.
    EXPECT_EQ(status(), QStringList{store.planMessage()});
    EXPECT_TRUE(child("axisHint")->isHidden());
    EXPECT_TRUE(child("placeOnBed")->isHidden());

    {
        // Setting the fraction again rebuilds the text under the inner English scope, which uses
        // no space before the sign; the Russian locale returns when the scope ends.
        const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
        view.setFraction(0.5);
        EXPECT_EQ(percent->text(), "50%");
    }
}

TEST_F(PreviewStripTest, SelectedLayerInTheArtworkView)
{
    const LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    layer.operation = laser::Operation::fill;
    install({layer});
    store.setSelected(layer.id);
    // Before any result arrives, the last label shows the pending-calculation text.
    EXPECT_EQ(status(), (QStringList{"40 × 12,5 мм", "Заливка", "Расчёт предпросмотра…"}));
    EXPECT_EQ(statusLabel("operation")->toolTip(), PreviewDuration::exposure());

    preview();
    // seconds is optional, so its presence is asserted before it is dereferenced below.
    ASSERT_TRUE(store.engravingPreview()->seconds);
    EXPECT_EQ(status(), (QStringList{"40 × 12,5 мм", "Заливка", PreviewDuration::text(*store.engravingPreview()->seconds)}));
    EXPECT_EQ(statusLabel("previewDuration")->toolTip(), PreviewDuration::detail());

    view.setShowOriginal(true); // the operation goes, the preview state stays
    EXPECT_EQ(status(), (QStringList{"40 × 12,5 мм", PreviewDuration::text(*store.engravingPreview()->seconds)}));

    // An edit makes the result stale until the next one arrives.
    store.updateLayer(layer.id, [](laser::Layer& edited) { edited.enabled = false; });
    // Disabling the layer makes the finished preview stale again and adds a label for the disabled
    // layer after the pending text.
    EXPECT_EQ(status(), (QStringList{"40 × 12,5 мм", "Расчёт предпросмотра…", "Слой выключен"}));

    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    // 1234.5 gains the English group separator, while the unit text stays the same, so only the
    // number follows the QLocale.
    store.updateLayer(layer.id, [](laser::Layer& edited) { edited.width = 1234.5; });
    EXPECT_EQ(status().front(), "1,234.5 × 12.5 мм");
}

TEST_F(PreviewStripTest, FailedPreviewShowsTheOriginalWithItsError)
{
    layer.operation = laser::Operation::grayscale; // a raster operation without a raster
    install({layer});
    store.setSelected(layer.id);
    // The raster operation has no raster, so the preview arrives with an error instead of seconds.
    preview();
    ASSERT_TRUE(store.engravingPreview()->error);
    const QStringList texts = status();
    // The three labels are the size, the operation and the note that the original is shown.
    EXPECT_EQ(texts.back(), "Показан исходник");
    EXPECT_EQ(texts.size(), 3);
    EXPECT_EQ(statusLabel("original")->toolTip(), *store.engravingPreview()->error);
    EXPECT_EQ(statusLabel("previewDuration"), nullptr);
}

TEST_F(PreviewStripTest, RightPartByView)
{
    QSignalSpy previewChanged(&strip, &PreviewStrip::previewChanged);
    view.setMode(PreviewMode::artwork);
    EXPECT_TRUE(child("placeOnBed")->isHidden()); // an empty project
    EXPECT_TRUE(child("axisHint")->isHidden());
    // With nothing selected, only the plan message remains on the left.
    EXPECT_EQ(status(), QStringList{store.planMessage()});

    install({layer});
    auto* place = strip.findChild<QPushButton*>("placeOnBed");
    EXPECT_FALSE(place->isHidden());
    // The click emits previewChanged(workspace); the fixture applies it to the view, which hides
    // the button and reveals the axis hint.
    QTest::mouseClick(place, Qt::LeftButton);
    ASSERT_EQ(previewChanged.count(), 1);
    EXPECT_EQ(previewChanged.at(0).at(0).value<PreviewMode>(), PreviewMode::workspace);
    EXPECT_TRUE(place->isHidden());
    EXPECT_FALSE(child("axisHint")->isHidden());
    EXPECT_EQ(strip.findChild<QLabel*>("axisHint")->text(), "X →   Y ↑   мм");
}

} // namespace
} // namespace kestrune
