/*
 * Exercises the raster section of LayerInspector. Each relief form control writes only its own
 * ReliefOptions field, in screen order. Turning relief off drops its options but keeps the depth
 * map and mask, and turning it on again starts from defaults. The threshold field follows the
 * operation. Depth maps and masks import through the file panel in the background. Background
 * removal shows progress, reports failure, is dropped when its layer is gone or the store is busy,
 * and still lands after its inspector is replaced. The engraving thumbnail shows only for the
 * current settings and machine. The fixture installs a single-layer project and writes image files
 * into a temporary folder.
 */
#include "KestruneLaser/Panels/EngravingThumbnail.hpp"
#include "KestruneLaser/Panels/LayerInspector.hpp"
#include "KestruneLaser/Panels/RasterSection.hpp"
#include "KestruneLaser/Panels/ReliefForm.hpp"
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"

#include "PanelTesting.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;
using laser::Layer;
using laser::Operation;
using laser::ReliefOptions;

namespace {

class RasterSectionTest : public testing::Test {
protected:
    // The layer's id is kept in the fixture for checks that need it later, such as the trace
    // signal's argument.
    LayerInspector& inspect(Layer layer)
    {
        laser::Project project;
        project.layers = {std::move(layer)};
        id = project.layers.front().id;
        kestrune::test::setProject(bench.store, std::move(project));
        bench.store.setSelected(id);
        inspector = std::make_unique<LayerInspector>(bench.store);
        return *inspector;
    }

    const Layer& layer() const { return bench.store.project().layers.at(0); }
    QPushButton* button(const char* name) const { return child<QPushButton>(*inspector, name); }
    bool visible(const char* name) const { return shown(child<QWidget>(*inspector, name), *inspector); }

    // An image file in the test's folder.
    std::filesystem::path imageFile(const laser::test::TestImage& image, const std::string& name)
    {
        // The image is written as PNG into the fixture's temporary folder. The returned path is
        // queued as a file panel answer.
        const auto path = folder / name;
        laser::test::writeFile(path, laser::test::encodedImage(image, ".png"));
        return path;
    }

    laser::test::TemporaryDirectory folder;
    ScriptedStore bench;
    laser::Uuid id;
    std::unique_ptr<LayerInspector> inspector;
};

Layer reliefLayer()
{
    // The default 16 × 16 test raster with relief turned on at default options.
    Layer layer = rasterLayer();
    layer.relief = ReliefOptions();
    return layer;
}

// The relief form: every control, in screen order, writes its own field and nothing else.
TEST_F(RasterSectionTest, EachReliefControlWritesItsOwnField)
{
    // Pointers to members let one loop check every numeric relief field. The order must match the
    // form's NumberField children, which the test takes as screen order.
    const struct {
        const char* name;
        QString title;
        double ReliefOptions::*member;
    } numbers[] = {
        {"strength", QStringLiteral("Выраженность"), &ReliefOptions::strength},
        {"primary", QStringLiteral("Крупные формы"), &ReliefOptions::primary},
        {"secondary", QStringLiteral("Средние формы"), &ReliefOptions::secondary},
        {"detail", QStringLiteral("Детали"), &ReliefOptions::detail},
        {"micro", QStringLiteral("Микрорельеф глубины"), &ReliefOptions::micro},
        {"imageDetail", QStringLiteral("Детали изображения"), &ReliefOptions::imageDetail},
        {"fineDetail", QStringLiteral("Тонкие детали"), &ReliefOptions::fineDetail},
        {"microTexture", QStringLiteral("Микрофактура изображения"), &ReliefOptions::microTexture},
        {"localContrast", QStringLiteral("Локальный контраст"), &ReliefOptions::localContrast},
        {"noiseGate", QStringLiteral("Порог шума"), &ReliefOptions::noiseGate},
        {"compression", QStringLiteral("Сжатие глубины"), &ReliefOptions::compression},
        {"gamma", QStringLiteral("Гамма глубины"), &ReliefOptions::gamma},
        {"depthBlack", QStringLiteral("Нижний уровень глубины"), &ReliefOptions::depthBlack},
        {"depthWhite", QStringLiteral("Верхний уровень глубины"), &ReliefOptions::depthWhite},
        {"primaryRadius", QStringLiteral("Крупные"), &ReliefOptions::primaryRadius},
        {"secondaryRadius", QStringLiteral("Средние"), &ReliefOptions::secondaryRadius},
        {"detailRadius", QStringLiteral("Мелкие"), &ReliefOptions::detailRadius},
        {"fineRadius", QStringLiteral("Тонкие"), &ReliefOptions::fineRadius},
        {"lightStrength", QStringLiteral("Интенсивность света"), &ReliefOptions::lightStrength},
        {"elevation", QStringLiteral("Высота света, °"), &ReliefOptions::elevation},
        {"azimuth", QStringLiteral("Азимут, °"), &ReliefOptions::azimuth},
        {"maskFeather", QStringLiteral("Растушёвка маски"), &ReliefOptions::maskFeather},
        {"maskBlack", QStringLiteral("Чёрная точка маски"), &ReliefOptions::maskBlack},
        {"maskWhite", QStringLiteral("Белая точка маски"), &ReliefOptions::maskWhite},
        {"maskGamma", QStringLiteral("Гамма маски"), &ReliefOptions::maskGamma},
    };
    auto& panel = inspect(reliefLayer());
    auto* form = child<ReliefForm>(panel, "reliefForm");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->group()->header()->text(), QStringLiteral("Форма, свет и маска"));
    EXPECT_EQ(form->radiiGroup()->header()->text(), QStringLiteral("Радиусы деталей"));
    EXPECT_FALSE(form->group()->isExpanded());
    EXPECT_FALSE(form->radiiGroup()->isExpanded());

    const QList<NumberField*> fields = form->findChildren<NumberField*>();
    // 25 fields: the table must list every NumberField in the form, no more and no fewer.
    ASSERT_EQ(fields.size(), static_cast<qsizetype>(std::size(numbers)));
    for (std::size_t index = 0; index < std::size(numbers); ++index) {
        const auto& row = numbers[index];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fields[static_cast<qsizetype>(index)]->objectName(), QString::fromLatin1(row.name)); // screen order
        auto* field = child<NumberField>(*form, row.name);
        EXPECT_EQ(field->title(), row.title);
        // Each field first shows its default, formatted the way NumberField formats it.
        EXPECT_EQ(field->field()->text(), NumberField::format(ReliefOptions().*row.member));
        ReliefOptions expected = *layer().relief;
        // Each field gets a distinct value: 100 + index + 0.25, so strength gets 100.25 and
        // maskGamma 124.25. A control writing the wrong member would show a mismatch. The expected
        // value starts from the current relief, so earlier edits carry forward.
        const double typed = 100 + static_cast<double>(index) + 0.25;
        expected.*row.member = typed;
        typeInto(field, QString::number(typed));
        // Comparing the whole struct proves that only this member changed.
        EXPECT_EQ(*layer().relief, expected);
    }

    const struct {
        const char* name;
        QString title;
        bool ReliefOptions::*member;
    } switches[] = {
        {"invertDepth", QStringLiteral("Инвертировать глубину"), &ReliefOptions::invertDepth},
        {"whiteBackground", QStringLiteral("Без прожига подложки"), &ReliefOptions::whiteBackground},
    };
    for (const auto& row : switches) {
        SCOPED_TRACE(row.name);
        auto* box = child<QCheckBox>(*form, row.name);
        EXPECT_EQ(box->text(), row.title);
        EXPECT_EQ(box->isChecked(), ReliefOptions().*row.member);
        ReliefOptions expected = *layer().relief;
        // Each click flips the switch's field from whatever it currently holds.
        expected.*row.member = !(expected.*row.member);
        box->click();
        EXPECT_EQ(*layer().relief, expected);
    }
}

TEST_F(RasterSectionTest, ReliefSwitchKeepsDepthAndMaskAndStartsFromDefaults)
{
    Layer source = reliefLayer();
    // An 8 × 8 depth map and mask are attached, so the test can check that they survive the relief
    // switch.
    source.depth = squareRaster(8, 8);
    source.mask = squareRaster(8, 8);
    auto& panel = inspect(source);
    auto* form = child<ReliefForm>(panel, "reliefForm");
    form->group()->setExpanded(true);
    typeInto(child<NumberField>(*form, "fineRadius"), QStringLiteral("0"));
    typeInto(child<NumberField>(*form, "detailRadius"), QStringLiteral("0"));
    // Zero radii are stored as typed, without clamping.
    EXPECT_EQ(layer().relief->fineRadius, 0); // accepted as is; the planner reports it
    EXPECT_EQ(layer().relief->detailRadius, 0);
    EXPECT_TRUE(visible("removeDepth"));
    EXPECT_EQ(button("depth")->text(), QStringLiteral("Заменить карту глубины…"));

    auto* relief = child<QCheckBox>(panel, "relief");
    EXPECT_EQ(relief->text(), QStringLiteral("Светотеневой рельеф"));
    // Turning relief off clears the options and destroys the form, but keeps depth and mask. The
    // depth buttons hide, while the mask buttons stay.
    relief->click();
    EXPECT_EQ(layer().relief, std::nullopt);
    EXPECT_EQ(layer().depth, source.depth);
    EXPECT_EQ(layer().mask, source.mask);
    EXPECT_FALSE(visible("depth"));
    EXPECT_FALSE(visible("removeDepth"));
    EXPECT_TRUE(visible("maskFromFile"));
    EXPECT_TRUE(visible("resetMask"));
    EXPECT_EQ(panel.findChild<ReliefForm*>(), nullptr);

    relief->click();
    // Turning relief on again starts from default options. The new form is collapsed and no longer
    // shows the zero typed earlier.
    EXPECT_EQ(layer().relief, ReliefOptions());
    auto* fresh = child<ReliefForm>(panel, "reliefForm");
    EXPECT_FALSE(fresh->group()->isExpanded());
    EXPECT_EQ(child<NumberField>(*fresh, "fineRadius")->field()->text(), NumberField::format(ReliefOptions().fineRadius));

    // Resetting the mask clears it and hides its reset button.
    button("resetMask")->click();
    EXPECT_EQ(layer().mask, std::nullopt);
    EXPECT_FALSE(visible("resetMask"));
}

TEST_F(RasterSectionTest, ToneFieldsAndThresholdVisibility)
{
    const struct {
        Operation operation;
        bool threshold;
    } cases[] = {
        {Operation::grayscale, false}, {Operation::threshold, true}, {Operation::dither, true}, {Operation::bayer, true}};
    // Only grayscale hides the threshold field. The loop ends on bayer, so the threshold field is
    // visible for the typing below.
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.operation.title()));
        Layer source = rasterLayer();
        source.operation = entry.operation;
        inspect(source);
        EXPECT_EQ(visible("threshold"), entry.threshold);
    }

    const Layer before = layer();
    typeInto(child<NumberField>(*inspector, "brightness"), QStringLiteral("-20"));
    // "1,5" is read as 1.5.
    typeInto(child<NumberField>(*inspector, "contrast"), QStringLiteral("1,5"));
    typeInto(child<NumberField>(*inspector, "threshold"), QStringLiteral("300"));
    child<QCheckBox>(*inspector, "invert")->click();
    Layer expected = before;
    expected.brightness = -20;
    expected.contrast = 1.5;
    expected.threshold = 300; // not clamped: the planner reports it
    expected.invert = true;
    EXPECT_EQ(layer(), expected);
    EXPECT_EQ(child<NumberField>(*inspector, "threshold")->title(), QStringLiteral("Порог (0–255)"));

    // The trace button emits traceRequested once, with the inspected layer's id as its argument.
    QSignalSpy traces(inspector.get(), &LayerInspector::traceRequested);
    EXPECT_EQ(button("trace")->text(), QStringLiteral("Векторизовать изображение…"));
    button("trace")->click();
    ASSERT_EQ(traces.count(), 1);
    EXPECT_EQ(traces.at(0).at(0).value<laser::Uuid>(), id);
}

TEST_F(RasterSectionTest, DepthMapAndMaskFromFiles)
{
    inspect(reliefLayer());
    EXPECT_EQ(button("depth")->text(), QStringLiteral("Импорт карты глубины…"));
    EXPECT_FALSE(visible("removeDepth"));
    EXPECT_FALSE(visible("resetMask"));

    // Cancelling the panel changes nothing and says nothing.
    const QString notice = bench.store.notice();
    // With no answer queued, the file panel is recorded as asking for an image and treated as
    // cancelled.
    button("depth")->click();
    ASSERT_EQ(bench.prompts->panels.size(), 1u);
    EXPECT_EQ(bench.prompts->panels.back().fileKind, Prompts::FileKind::image);
    EXPECT_EQ(layer().depth, std::nullopt);
    EXPECT_EQ(bench.store.notice(), notice);

    // The file is decoded in the background; the section shows it once it has landed.
    const auto imported = [&] { return eventually([&] { return bench.store.document().importing.isEmpty(); }); };
    // A 6 × 4 image. The depth map takes its size once the background import finishes.
    bench.prompts->panelAnswers.push_back(imageFile(laser::test::TestImage::filled(6, 4, {90}), "depth.png"));
    button("depth")->click();
    ASSERT_TRUE(imported());
    ASSERT_TRUE(layer().depth.has_value());
    EXPECT_EQ(layer().depth->columns, 6);
    EXPECT_EQ(layer().depth->rows, 4);
    EXPECT_EQ(button("depth")->text(), QStringLiteral("Заменить карту глубины…"));
    EXPECT_TRUE(visible("removeDepth"));
    EXPECT_EQ(button("removeDepth")->text(), QStringLiteral("Удалить карту глубины"));

    // A transparent area of a mask file counts as white.
    laser::test::TestImage halves = laser::test::TestImage::filled(4, 2, {0, 0});
    // In this 4 × 2 image the second channel is alpha. Columns 0–1 are transparent and columns 2–3
    // are opaque black, so each row becomes 255, 255, 0, 0.
    for (int y = 0; y < 2; ++y) {
        halves.set(2, y, {0, 255});
        halves.set(3, y, {0, 255});
    }
    bench.prompts->panelAnswers.push_back(imageFile(halves, "mask.png"));
    button("maskFromFile")->click();
    ASSERT_TRUE(imported());
    ASSERT_TRUE(layer().mask.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(layer().mask->pixels.begin(), layer().mask->pixels.end()),
        (std::vector<std::uint8_t>{255, 255, 0, 0, 255, 255, 0, 0}));
    EXPECT_TRUE(visible("resetMask"));

    // A file that is no image keeps the old mask and shows the importer's message.
    const laser::Raster mask = *layer().mask;
    const auto broken = folder / "broken.png";
    // Text bytes under a .png name, so decoding fails.
    laser::test::writeFile(broken, "not an image");
    bench.prompts->panelAnswers.push_back(broken);
    button("maskFromFile")->click();
    ASSERT_TRUE(imported());
    EXPECT_EQ(layer().mask, mask);
    EXPECT_EQ(bench.store.notice(),
        QStringLiteral("Изображение «broken.png» не удалось прочитать: файл повреждён или слишком сложен"));

    // Removing the depth map resets the button to its import label.
    button("removeDepth")->click();
    EXPECT_EQ(layer().depth, std::nullopt);
    EXPECT_EQ(button("depth")->text(), QStringLiteral("Импорт карты глубины…"));
}

TEST_F(RasterSectionTest, BackgroundRemovalAppliesToItsLayer)
{
    Layer photo = rasterLayer(64, 48);
    auto& panel = inspect(photo);
    auto* section = child<RasterSection>(panel, "rasterSection");
    auto* remove = button("removeBackground");
    EXPECT_EQ(remove->text(), QStringLiteral("Убрать фон"));
    // The click starts segmentation. Until it ends, the button shows its busy label and is
    // disabled.
    remove->click();
    EXPECT_TRUE(section->segmenting());
    EXPECT_EQ(remove->text(), QStringLiteral("Выделяю…"));
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_TRUE(eventually([&] { return !section->segmenting(); }));
    EXPECT_EQ(remove->text(), QStringLiteral("Убрать фон"));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(bench.store.notice(), QStringLiteral("Маска выделена. Проверьте границы на холсте."));
    ASSERT_TRUE(layer().mask.has_value());
    EXPECT_EQ(layer().mask->columns, 64);
    // The mask matches the 64 × 48 raster.
    EXPECT_EQ(layer().mask->rows, 48);
    EXPECT_TRUE(visible("resetMask"));
}

TEST_F(RasterSectionTest, BackgroundRemovalFailureShowsItsMessage)
{
    // A uniform gray 128 image, which segmentation fails on.
    Layer plain("Серый", 20, 20, {}, laser::Raster{32, 32, std::vector<std::uint8_t>(32 * 32, 128)});
    auto& panel = inspect(plain);
    auto* section = child<RasterSection>(panel, "rasterSection");
    button("removeBackground")->click();
    ASSERT_TRUE(eventually([&] { return !section->segmenting(); }));
    EXPECT_EQ(bench.store.notice(), QStringLiteral("Vision не выделил объект. Импортируйте маску вручную."));
    EXPECT_EQ(layer().mask, std::nullopt);
}

TEST_F(RasterSectionTest, BackgroundRemovalIsDroppedForAGoneLayerOrABusyStore)
{
    // The layer is deleted while the removal runs: nothing changes, nothing is said.
    auto& panel = inspect(rasterLayer(64, 48));
    // The project is replaced while the removal runs. The result must not reach the new project,
    // and the notice must stay as it was.
    auto* section = child<RasterSection>(panel, "rasterSection");
    const QString notice = bench.store.notice();
    button("removeBackground")->click();
    laser::Project other;
    other.layers = {rasterLayer(64, 48)};
    kestrune::test::setProject(bench.store, other);
    ASSERT_TRUE(eventually([&] { return !section->segmenting(); }));
    EXPECT_EQ(bench.store.project(), other);
    EXPECT_EQ(bench.store.notice(), notice);

    // A manual motion runs when the mask arrives: the mask is dropped as well.
    approveUSB(bench);
    auto& again = inspect(rasterLayer(64, 48));
    auto* fresh = child<RasterSection>(again, "rasterSection");
    button("removeBackground")->click();
    // Holding the link keeps the jog running, and the store busy, when the mask arrives. Releasing
    // it and waiting afterwards leaves the store idle at the end of the test.
    bench.link->hold();
    bench.store.move(laser::MachineAction::jog(laser::JogDirection::north, 1, 300));
    ASSERT_TRUE(bench.store.busy());
    ASSERT_TRUE(eventually([&] { return !fresh->segmenting(); }));
    EXPECT_EQ(layer().mask, std::nullopt);
    EXPECT_EQ(bench.store.notice(), notice);
    bench.link->release();
    ASSERT_TRUE(eventually([&] { return !bench.store.busy(); }));
}

TEST_F(RasterSectionTest, RemovalOutlivesItsInspector)
{
    Layer first = rasterLayer(64, 48);
    Layer second = rasterLayer(64, 48);
    laser::Project project;
    project.layers = {first, second};
    kestrune::test::setProject(bench.store, project);
    bench.store.setSelected(first.id);
    inspector = std::make_unique<LayerInspector>(bench.store);
    // Removal starts on the first layer.
    button("removeBackground")->click();

    // Another layer is selected: a new inspector starts idle; the first removal still lands.
    bench.store.setSelected(second.id);
    // The old inspector is destroyed here. The new one, built for the second layer, starts idle,
    // yet the first removal still writes its mask to layer 0 only.
    inspector = std::make_unique<LayerInspector>(bench.store);
    EXPECT_FALSE(child<RasterSection>(*inspector, "rasterSection")->segmenting());
    EXPECT_EQ(button("removeBackground")->text(), QStringLiteral("Убрать фон"));
    ASSERT_TRUE(eventually([&] { return bench.store.project().layers[0].mask.has_value(); }));
    EXPECT_EQ(bench.store.project().layers[1].mask, std::nullopt);
}

TEST_F(RasterSectionTest, ThumbnailOnlyForTheCurrentSettingsAndMachine)
{
    auto& panel = inspect(rasterLayer(32, 32));
    // Hidden until a preview exists.
    EXPECT_FALSE(visible("thumbnail"));
    bench.store.updateEngravingPreview(bench.store.engravingRequest(), {});
    ASSERT_TRUE(eventually([&] { return bench.store.engravingPreview().has_value(); }));
    // updateEngravingPreview runs in the background. If the preview comes back without a raster,
    // its error is printed.
    ASSERT_TRUE(bench.store.engravingPreview()->raster.has_value()) << bench.store.engravingPreview()->error->toStdString();
    EXPECT_TRUE(visible("thumbnail"));
    EXPECT_FALSE(child<EngravingThumbnail>(panel, "thumbnail")->image().isNull());
    auto* caption = child<QLabel>(panel, "thumbnailCaption");
    EXPECT_EQ(caption->text(), QStringLiteral("Предпросмотр · Floyd–Steinberg"));
    EXPECT_EQ(caption->toolTip(), PreviewDuration::exposure());

    // Any edit of the layer hides it until a preview of the new settings arrives.
    typeInto(child<NumberField>(panel, "brightness"), QStringLiteral("10"));
    // An edit hides the thumbnail and its caption. A new request with the edited settings brings
    // them back.
    EXPECT_FALSE(visible("thumbnail"));
    EXPECT_FALSE(visible("thumbnailCaption"));
    bench.store.updateEngravingPreview(bench.store.engravingRequest(), {});
    ASSERT_TRUE(eventually([&] { return visible("thumbnail"); }));

    // A preview made for another machine profile is not shown.
    bench.store.updateMachine([](laser::Machine& machine) { machine.maxPWM = 255; });
    // Changing the machine profile hides the preview made for the old profile.
    EXPECT_FALSE(visible("thumbnail"));
}

} // namespace
