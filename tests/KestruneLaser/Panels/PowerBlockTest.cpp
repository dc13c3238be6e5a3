/*
 * Exercises the power block inside LayerInspector. With no matching saved test, only a request to
 * add one is shown. A matching saved calibration appears as a recommendation formatted in the
 * current locale. Applying it writes power, feed and passes to the layer. A tonal load line
 * appears only for raster layers with pixels. Saving a test goes through a prompt and the store. A
 * relief layer is compared by the relief preview the plan rendered. testedProject and savedTest
 * build the data, and the fixture's inspect installs a project and builds a fresh inspector for
 * its first layer.
 */
#include "KestruneLaser/Panels/LayerInspector.hpp"
#include "KestruneLaser/Panels/PowerBlock.hpp"

#include "PanelTesting.hpp"

#include "LaserCore/Model/Advisor.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune;
using namespace kestrune::test;
using laser::Layer;
using laser::Operation;

namespace {

// A machine profile complete enough for saved tests: model, material and thickness.
laser::Project testedProject(std::vector<Layer> layers)
{
    laser::Project project;
    project.machine.laser = laser::LaserModel::diode10;
    project.machine.material = "Фанера";
    project.machine.thickness = 3;
    project.layers = std::move(layers);
    return project;
}

// A saved test of this layer with other power, feed and passes.
laser::Calibration savedTest(const laser::Project& project, const Layer& layer, double power, double feed,
    std::int64_t passes)
{
    // The test starts from Advisor::sample for this exact layer and project, so it matches the
    // layer. Only power, feed and passes are then changed.
    laser::Calibration test = laser::Advisor::sample(project, layer);
    test.power = power;
    test.feed = feed;
    test.passes = passes;
    return test;
}

class PowerBlockTest : public testing::Test {
protected:
    // The layer id is read before the project is moved into the store. Selection is set before the
    // inspector is built, so the inspector opens on that layer. Replacing the unique_ptr destroys
    // any previous inspector.
    LayerInspector& inspect(laser::Project project)
    {
        const laser::Uuid id = project.layers.front().id;
        kestrune::test::setProject(bench.store, std::move(project));
        bench.store.setSelected(id);
        inspector = std::make_unique<LayerInspector>(bench.store);
        return *inspector;
    }

    // at(0) throws if the project has no layers.
    const Layer& layer() const { return bench.store.project().layers.at(0); }
    // child records a failure on a missing widget, and shown then returns false for the null
    // pointer.
    bool visible(const char* name) const { return shown(child<QWidget>(*inspector, name), *inspector); }
    QString text(const char* name) const { return child<QLabel>(*inspector, name)->text(); }

    ScriptedStore bench;
    std::unique_ptr<LayerInspector> inspector;
};

TEST_F(PowerBlockTest, WithoutASavedTestOnlyTheRequest)
{
    // A plain rectangle with no calibration in the project, so there is nothing to recommend.
    inspect(testedProject({Layer::rectangle()}));
    EXPECT_TRUE(visible("noRecommendation"));
    EXPECT_EQ(text("noRecommendation"),
        QStringLiteral("Добавьте удачную пробу для этой модели, материала, толщины и режима. "
                       "Для растра подбирается близкая тональная нагрузка."));
    EXPECT_FALSE(visible("recommendation"));
    EXPECT_FALSE(visible("applyRecommendation"));
    EXPECT_FALSE(visible("darkness")); // a contour never shows the tonal load
    EXPECT_TRUE(visible("saveCalibration"));
}

TEST_F(PowerBlockTest, RecommendationReadsInTheLocaleAndAppliesThreeSettings)
{
    const struct {
        QLocale locale;
        QString line;
    } cases[] = {
        {russian, QStringLiteral("12,5% PWM · 1\u00A0500 мм/мин · 2 прох.")},
        {english, QStringLiteral("12.5% PWM · 1,500 мм/мин · 2 прох.")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.locale.name().toStdString());
        const LocaleScope locale(entry.locale);
        Layer fill = Layer::rectangle();
        fill.operation = Operation::fill;
        laser::Project project = testedProject({fill});
        project.calibration = std::vector{savedTest(project, fill, 12.5, 1500, 2)};
        inspect(project);
        EXPECT_FALSE(visible("noRecommendation"));
        EXPECT_FALSE(visible("darkness"));
        EXPECT_EQ(text("recommendation"), entry.line);

        auto* apply = child<QPushButton>(*inspector, "applyRecommendation");
        EXPECT_EQ(apply->text(), QStringLiteral("Применить параметры пробы"));
        // The expected layer is the current layer with only the three recommended fields changed.
        // Whole-layer equality proves that nothing else was touched.
        Layer expected = layer();
        expected.power = 12.5;
        expected.feed = 1500;
        expected.passes = 2;
        apply->click();
        EXPECT_EQ(layer(), expected);
        // The spy starts after the first apply. A second apply of identical values must not change
        // the project at all.
        FieldSpy changes(bench.store, &StudioStore::Document::project);
        apply->click();
        EXPECT_EQ(changes.count(), 0);
    }
}

TEST_F(PowerBlockTest, TonalLoadOnlyForMeasurableRasterWork)
{
    Layer photo = rasterLayer(16, 16);
    // The percent is computed from Advisor::darkness itself. The ASSERT keeps the label check from
    // passing on a trivial 0.
    const double darkness = *laser::Advisor::darkness(photo);
    const auto percent = static_cast<long>(std::lround(darkness * 100));
    ASSERT_GT(percent, 0);
    {
        const LocaleScope locale(russian);
        inspect(testedProject({photo}));
        // Russian places a no-break space before the percent sign, and English places none.
        EXPECT_EQ(text("darkness"), QStringLiteral("Тональная нагрузка %1\u00A0%").arg(percent));
    }
    {
        const LocaleScope locale(english);
        inspect(testedProject({photo}));
        EXPECT_EQ(text("darkness"), QStringLiteral("Тональная нагрузка %1%").arg(percent));
    }

    Layer empty = photo;
    // A raster whose pixel buffer is empty shows no tonal load line.
    empty.raster->pixels = laser::PixelBuffer();
    inspect(testedProject({empty}));
    EXPECT_FALSE(visible("darkness"));

    // A contour or fill with a matching test still shows no tonal load.
    Layer line = Layer::rectangle();
    // A contour with a matching saved test gets a recommendation but still no tonal load.
    laser::Project project = testedProject({line});
    project.calibration = std::vector{savedTest(project, line, 40, 600, 1)};
    inspect(project);
    EXPECT_TRUE(visible("recommendation"));
    EXPECT_FALSE(visible("darkness"));
}

TEST_F(PowerBlockTest, SavingATestGoesThroughTheStore)
{
    inspect(testedProject({Layer::rectangle()}));
    auto* save = child<QPushButton>(*inspector, "saveCalibration");
    EXPECT_EQ(save->text(), QStringLiteral("Сохранить параметры удачной пробы…"));
    // The queued answer is the prompt button to press, so the save is accepted and not dismissed.
    bench.prompts->alertAnswers.push_back(QStringLiteral("Сохранить пробу"));
    save->click();
    ASSERT_TRUE(bench.store.project().calibration.has_value());
    ASSERT_EQ(bench.store.project().calibration->size(), 1u);
    EXPECT_EQ(bench.store.notice(), QStringLiteral("Проба добавлена в проект"));
    // The saved test is recommended back for the same layer.
    EXPECT_TRUE(visible("recommendation"));
}

// Before any plan exists, the block compares against the layer's own raster.
TEST_F(PowerBlockTest, ReliefLayerIsComparedByWhatThePlanRendered)
{
    Layer relief = rasterLayer(32, 32);
    relief.relief = laser::ReliefOptions();
    inspect(testedProject({relief}));
    auto* block = child<PowerBlock>(*inspector, "powerBlock");
    EXPECT_EQ(block->comparisonLayer().raster, relief.raster);

    // rebuild runs in the background. The plan is null until it lands, and the plan message is
    // printed if it never does.
    bench.store.rebuild(PlanInput::of(bench.store.project()), {});
    ASSERT_TRUE(eventually([&] { return bench.store.plan() != nullptr; })) << bench.store.planMessage().toStdString();
    const auto& previews = bench.store.plan()->reliefPreviews;
    ASSERT_EQ(previews.count(relief.id), 1u);
    EXPECT_EQ(block->comparisonLayer().raster, previews.at(relief.id));
    // This confirms that the preview differs from the source, so the previous check cannot pass by
    // accident.
    EXPECT_NE(previews.at(relief.id), *relief.raster);
}

} // namespace
