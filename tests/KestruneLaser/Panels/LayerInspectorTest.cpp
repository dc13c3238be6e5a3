/*
 * Tests the layer inspector panel against a scripted store. Each test calls inspect, which puts
 * the given layers into the store, selects one by id and builds a new inspector over the store.
 * The test then drives the panel's child widgets by object name, by typing, choosing, clicking or
 * calling the accessibility helpers, and reads the result back through layer(). Because layer()
 * reads the store's project rather than the widgets, every check sees what the panel actually
 * wrote. Calling inspect again destroys the previous inspector, so a panel reference from an
 * earlier call must not be used after the next one.
 */
#include "KestruneLaser/Panels/LayerInspector.hpp"
#include "KestruneLaser/Toolkit/Stepper.hpp"
#include "LaserCore/Base/Text.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"
#include "PanelTesting.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;
using laser::Layer;
using laser::Operation;

namespace {

// A rectangle carrying lettering; with withCode it also gets an identification code, which the
// first test shows hides the edit-text button.
Layer letteringLayer(bool withCode)
{
    Layer layer = Layer::rectangle();
    layer.name = "Надпись";
    layer.lettering = laser::Lettering{"Привет", "DejaVuSans", false, true};
    if (withCode)
        layer.identificationCode = "KS-0001";
    return layer;
}

// The inspector is declared after the bench, so it is destroyed first, while the store it was
// built over still exists.
class LayerInspectorTest : public testing::Test {
protected:
    // Puts the layers into the store, selects the one at `selected` and builds the inspector.
    LayerInspector& inspect(std::vector<Layer> layers, std::size_t selected = 0)
    {
        laser::Project project;
        project.layers = std::move(layers);
        // at() throws std::out_of_range for a bad index, and the id is read before the project is
        // moved into the store.
        const laser::Uuid id = project.layers.at(selected).id;
        kestrune::test::setProject(bench.store, std::move(project));
        bench.store.setSelected(id);
        // Assigning a new inspector destroys the one from any earlier inspect call.
        inspector = std::make_unique<LayerInspector>(bench.store);
        return *inspector;
    }

    // Reads the store, not the panel, so assertions see the values the inspector stored.
    const Layer& layer(std::size_t index = 0) const { return bench.store.project().layers.at(index); }

    ScriptedStore bench;
    std::unique_ptr<LayerInspector> inspector;
};

TEST_F(LayerInspectorTest, EditTextOnlyForLetteringWithoutAProductCode)
{
    const struct {
        const char* name;
        Layer layer;
        bool shown;
    } cases[] = {
        {"lettering", letteringLayer(false), true},
        {"product code", letteringLayer(true), false},
        {"rectangle", Layer::rectangle(), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case gets a new store content and a new inspector, so one case's button state
        // cannot carry over into the next.
        auto& panel = inspect({entry.layer});
        auto* button = child<QPushButton>(panel, "editText");
        EXPECT_EQ(shown(button, panel), entry.shown);
        // The title is checked even where the button is hidden.
        EXPECT_EQ(button->text(), QStringLiteral("Изменить текст и шрифт…"));
    }

    // The button hands the sheet the id of the inspected layer.
    auto& panel = inspect({Layer::rectangle(), letteringLayer(false)}, 1);
    QSignalSpy requests(&panel, &LayerInspector::editLetteringRequested);
    child<QPushButton>(panel, "editText")->click();
    ASSERT_EQ(requests.count(), 1);
    // The signal's first argument arrives as a QVariant and is unpacked to a Uuid.
    EXPECT_EQ(requests.at(0).at(0).value<laser::Uuid>(), layer(1).id);
}

TEST_F(LayerInspectorTest, OperationsFollowWhetherTheLayerHasARaster)
{
    auto& vector = inspect({Layer::rectangle()});
    auto* operation = child<QComboBox>(vector, "operation");
    EXPECT_EQ(operation->accessibleName(), QStringLiteral("Операция"));
    // A layer without a raster offers only the two vector operations.
    EXPECT_EQ(entries(operation), (QStringList{QStringLiteral("Контур"), QStringLiteral("Заливка")}));
    EXPECT_FALSE(shown(child<QWidget>(vector, "rasterSection"), vector));
    EXPECT_TRUE(shown(child<QWidget>(vector, "powerBlock"), vector));

    // Choosing the contour hides the interval; the stored interval stays and comes back.
    auto* interval = child<NumberField>(vector, "interval");
    EXPECT_EQ(operation->currentText(), QStringLiteral("Контур"));
    EXPECT_FALSE(shown(interval, vector));
    choose(operation, QStringLiteral("Заливка"));
    EXPECT_EQ(layer().operation, Operation::fill);
    EXPECT_TRUE(shown(interval, vector));
    // Typed with a decimal comma, the value is stored as 0.3.
    typeInto(interval, QStringLiteral("0,3"));
    choose(operation, QStringLiteral("Контур"));
    EXPECT_FALSE(shown(interval, vector));
    // Hiding the field under the contour leaves the stored interval untouched.
    EXPECT_EQ(layer().interval, 0.3);
    choose(operation, QStringLiteral("Заливка"));
    // Back on fill, the field shows the kept 0.3 in NumberField::format's form.
    EXPECT_EQ(interval->field()->text(), NumberField::format(0.3));

    // A raster layer gets the seven raster operations instead, and its raster section is shown.
    auto& raster = inspect({rasterLayer()});
    EXPECT_EQ(entries(child<QComboBox>(raster, "operation")),
        (QStringList{QStringLiteral("Полутона"), QStringLiteral("Порог"), QStringLiteral("Floyd–Steinberg"),
            QStringLiteral("Atkinson"), QStringLiteral("Stucki"), QStringLiteral("Jarvis"), QStringLiteral("Bayer 4×4")}));
    EXPECT_TRUE(shown(child<QWidget>(raster, "rasterSection"), raster));
}

// Each value lands in the layer as typed, with no clamping: a width of -4, a height of 0 and a
// power of 150 are all stored.
TEST_F(LayerInspectorTest, FieldsWriteTheirOwnValuesUnclamped)
{
    const struct {
        const char* name;
        QString title;
        QString typed;
        // The position is a nested member, so it has no pointer here and is handled by name below.
        double Layer::*member; // none for the position
        double expected;
    } fields[] = {
        {"width", QStringLiteral("Ширина, мм"), QStringLiteral("-4"), &Layer::width, -4},
        {"height", QStringLiteral("Высота, мм"), QStringLiteral("0"), &Layer::height, 0},
        {"positionX", QStringLiteral("X от начала поля, мм"), QStringLiteral("12,5"), nullptr, 12.5},
        {"positionY", QStringLiteral("Y от начала поля, мм"), QStringLiteral("-7"), nullptr, -7},
        {"feed", QStringLiteral("Скорость, мм/мин"), QStringLiteral("1500"), &Layer::feed, 1500},
        {"power", QStringLiteral("Мощность, % PWM"), QStringLiteral("150"), &Layer::power, 150},
        {"interval", QStringLiteral("Шаг, мм"), QStringLiteral("0.05"), &Layer::interval, 0.05},
    };
    Layer fill = Layer::rectangle();
    // Fill is chosen so the interval field is shown and can take typing like the others.
    fill.operation = Operation::fill;
    auto& panel = inspect({fill});
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        // Only the edited member is changed in the expected copy, so comparing whole layers proves
        // that no other field was written.
        const Layer before = layer();
        auto* numberField = child<NumberField>(panel, field.name);
        EXPECT_EQ(numberField->title(), field.title);
        typeInto(numberField, field.typed);
        Layer expected = before;
        if (field.member != nullptr)
            expected.*field.member = field.expected;
        else if (std::string_view(field.name) == "positionX")
            expected.position.x = field.expected;
        else
            expected.position.y = field.expected;
        EXPECT_EQ(layer(), expected);
    }

    auto* name = child<QLineEdit>(panel, "name");
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Имя слоя"));
    typeInto(name, QStringLiteral("Крышка"));
    EXPECT_EQ(layer().name, "Крышка");
    typeInto(name, QString());
    // An emptied name field still writes, storing the empty string.
    EXPECT_EQ(layer().name, ""); // the empty name is stored as well

    // Assistive technology sets texts as a whole; they are stored like typing.
    accessibleSetText(name, QStringLiteral("Дно"));
    EXPECT_EQ(layer().name, "Дно");
    // Accessibility text set on the feed's inner line edit is parsed and stored as typing would
    // be.
    accessibleSetText(child<NumberField>(panel, "feed")->field(), QStringLiteral("900"));
    EXPECT_EQ(layer().feed, 900);
}

// The longest name a file may hold, in wide characters that Qt counts twice, is shown whole and
// not cut by a keystroke.
TEST_F(LayerInspectorTest, NameFieldHoldsTheLongestNameAFileMayHold)
{
    Layer longest = Layer::rectangle();
    longest.name.clear();
    // Each emoji is two UTF-16 units, so the loop builds a name of maxTextLength units, or one
    // unit more when that limit is odd.
    for (std::size_t units = 0; units < laser::Project::maxTextLength; units += 2)
        longest.name += "😀";
    auto& panel = inspect({longest});
    auto* name = child<QLineEdit>(panel, "name");
    // The strings are compared as UTF-8, so any cut fails, and the message reports the field's
    // length in UTF-16 units.
    EXPECT_TRUE(name->text().toStdString() == longest.name) << "cut to " << name->text().size();
    name->setFocus();
    // end(false) moves the cursor to the end without selecting, so the key press appends rather
    // than replaces.
    name->end(false);
    // At full length the extra letter must not reach the store.
    QTest::keyClick(name, Qt::Key_A);
    EXPECT_TRUE(layer().name == longest.name);
    QTest::keyClick(name, Qt::Key_Backspace);
    // Backspace removes the whole last emoji, two units, so the stored length drops from the limit
    // by 2.
    EXPECT_EQ(laser::utf16Length(layer().name), laser::Project::maxTextLength - 2);
}

TEST_F(LayerInspectorTest, PassesStepperKeepsAStoredValueUntilTheUserSteps)
{
    Layer many = Layer::rectangle();
    many.passes = 40;
    auto& panel = inspect({many});
    auto* passes = child<Stepper>(panel, "passes");
    // A stored value of 40 is shown as it stands.
    EXPECT_EQ(passes->text(), QStringLiteral("Проходы · 40"));
    EXPECT_EQ(layer().passes, 40); // showing it rewrites nothing
    // Stepping down from 40 gives 25, not 39, so the stepper moves to its next lower value rather
    // than subtracting one.
    passes->decrementButton()->click();
    EXPECT_EQ(layer().passes, 25);

    Layer one = Layer::rectangle();
    auto& fresh = inspect({one});
    auto* stepper = child<Stepper>(fresh, "passes");
    // After this decrement the new rectangle holds 1 pass, and a single increment from there gives
    // 2.
    stepper->decrementButton()->click();
    EXPECT_EQ(layer().passes, 1);
    stepper->incrementButton()->click();
    EXPECT_EQ(layer().passes, 2);
    EXPECT_EQ(stepper->text(), QStringLiteral("Проходы · 2"));
}

TEST_F(LayerInspectorTest, EditsFollowTheLayerByIdAndRefreshesKeepTheUsersTyping)
{
    auto& panel = inspect({Layer::rectangle(), Layer::ellipse()}, 1);
    const laser::Uuid id = layer(1).id;
    EXPECT_EQ(panel.layerID(), id);

    // The inspected layer moves to the front; edits still reach it.
    laser::Project reordered = bench.store.project();
    // The swap puts the inspected layer at index 0, so an edit aimed by index would now hit the
    // other layer.
    std::swap(reordered.layers[0], reordered.layers[1]);
    kestrune::test::setProject(bench.store, reordered);
    auto* width = child<NumberField>(panel, "width");
    typeInto(width, QStringLiteral("33"));
    EXPECT_EQ(layer(0).id, id);
    EXPECT_EQ(layer(0).width, 33);
    // The layer now at index 1 keeps its own width.
    EXPECT_NE(layer(1).width, 33);

    // A change from elsewhere while the user types does not overwrite the text.
    panel.show();
    panel.activateWindow();
    // Focus only sticks in an active window, so the test stops here if the window cannot be
    // activated.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    width->field()->setFocus();
    ASSERT_TRUE(width->field()->hasFocus());
    // The store changes the width to 44 while the field has focus.
    bench.store.updateLayer(id, [](Layer& edited) { edited.width = 44; });
    // The focused field keeps the user's 33 instead of being refreshed.
    EXPECT_EQ(width->field()->text(), QStringLiteral("33"));
    auto* height = child<NumberField>(panel, "height");
    // The unfocused height field still shows the store's value.
    EXPECT_EQ(height->field()->text(), NumberField::format(layer(0).height));

    // Once the layer is gone, the inspector writes nothing.
    kestrune::test::setProject(bench.store, laser::Project{});
    typeInto(width, QStringLiteral("55"));
    // Typing into the stale panel adds no layer.
    EXPECT_TRUE(bench.store.project().layers.empty());
}

} // namespace
