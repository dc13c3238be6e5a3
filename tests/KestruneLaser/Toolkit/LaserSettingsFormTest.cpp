/*
 * Tests that LaserSettingsForm shows and edits each setting of a laser::Layer through one binding
 * per field, with the titles the caller gives, and that it hides the fill interval for a line
 * operation and shows it for a fill.
 */
#include "KestruneLaser/Toolkit/LaserSettingsForm.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/Stepper.hpp"

#include "LaserCore/Model/Layer.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using laser::Layer;
using laser::Operation;

// Makes a binding from a pointer to a Layer member; both sides hold layer and writes by reference,
// so these must outlive the form, and each write is counted.
template <class Value> Binding<Value> member(Layer& layer, int& writes, Value Layer::*field)
{
    return {[&layer, field] { return layer.*field; }, [&layer, &writes, field](Value value) {
                layer.*field = value;
                ++writes;
            }};
}

TEST(LaserSettingsFormTest, EditsEachSettingOfTheLayerWithTheCallersTitles)
{
    Layer layer = Layer::rectangle();
    layer.passes = 40; // from a file: kept until the user steps
    int writes = 0;
    // Only three titles are given; the power field keeps a title of the form's own.
    LaserSettingsForm form({QStringLiteral("Обработка вектора"), QStringLiteral("Подача, мм/мин"), QStringLiteral("Шаг заливки, мм")},
        {member(layer, writes, &Layer::operation), member(layer, writes, &Layer::feed), member(layer, writes, &Layer::power),
            member(layer, writes, &Layer::passes), member(layer, writes, &Layer::interval)},
        LaserSettingsForm::Arrangement::feedBesidePower);
    // Operations in this order, so index 1 below is the fill.
    form.setOperations({Operation::line, Operation::fill});
    form.refresh();
    EXPECT_EQ(writes, 0); // showing the values writes nothing back

    auto* operation = form.findChild<QComboBox*>(QStringLiteral("operation"));
    auto* interval = form.findChild<NumberField*>(QStringLiteral("interval"));
    auto* passes = form.findChild<Stepper*>(QStringLiteral("passes"));
    ASSERT_TRUE(operation && interval && passes);
    EXPECT_EQ(operation->accessibleName(), QStringLiteral("Обработка вектора"));
    EXPECT_EQ(form.findChild<NumberField*>(QStringLiteral("feed"))->title(), QStringLiteral("Подача, мм/мин"));
    EXPECT_EQ(form.findChild<NumberField*>(QStringLiteral("power"))->title(), QStringLiteral("Мощность, % PWM"));
    EXPECT_EQ(interval->title(), QStringLiteral("Шаг заливки, мм"));
    EXPECT_TRUE(interval->isHidden()); // a contour has no fill lines
    EXPECT_EQ(passes->value(), 40);

    operation->setCurrentIndex(1);
    // QComboBox sends activated only for a user's choice, so the test sends it after setting the
    // index.
    emit operation->activated(1);
    EXPECT_EQ(layer.operation, Operation::fill);
    EXPECT_FALSE(interval->isHidden());

    // Passes of 40, above the maximum of 25, step down to 25.
    passes->stepDown();
    EXPECT_EQ(layer.passes, 25); // the planner's most
    passes->setValue(1);
    EXPECT_FALSE(passes->decrementButton()->isEnabled());
}

} // namespace
} // namespace kestrune
