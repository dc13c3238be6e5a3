/*
 * Exercises three toolkit controls through clicks, key presses, their setters and Qt's
 * accessibility actions, checking what each shows and which signals it sends. The SegmentedControl
 * tests hold that `chosen` is sent only when the user picks a segment other than the current one,
 * while setValue stays silent. The Stepper tests hold that a stored value may lie outside the
 * range until a step pulls it in, with the buttons disabled at the ends. The DisclosureGroup test
 * holds that it starts collapsed and that its header flips both the content's visibility and the
 * arrow.
 */
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Toolkit/Stepper.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(SegmentedControlTest, OnlyTheUsersChoiceOfAnotherSegmentIsAnnounced)
{
    SegmentedControl control(QStringLiteral("Предпросмотр"));
    control.addSegment(QStringLiteral("Макет"), 0);
    control.addSegment(QStringLiteral("Поле станка"), 1);
    control.addSegment(QStringLiteral("Траектории"), 2);
    // The spy starts after the segments are added, so only later choices count.
    QSignalSpy chosen(&control, &SegmentedControl::chosen);
    EXPECT_EQ(control.accessibleName(), "Предпросмотр");
    EXPECT_EQ(control.segment(1)->text(), "Поле станка");
    // With nothing set, no segment is chosen and the value is an invalid QVariant.
    EXPECT_FALSE(control.value().isValid());

    control.setValue(2);
    EXPECT_EQ(control.value(), 2);
    EXPECT_TRUE(control.segment(2)->isChecked());
    EXPECT_EQ(chosen.count(), 0);

    QTest::mouseClick(control.segment(0), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0), 0);
    EXPECT_EQ(control.value(), 0);
    EXPECT_FALSE(control.segment(2)->isChecked());

    QTest::mouseClick(control.segment(0), Qt::LeftButton); // already chosen
    EXPECT_EQ(chosen.count(), 1);

    // A value that no segment carries leaves every segment unchecked, so the next click on any
    // segment is a new choice and raises the count to 2.
    control.setValue(QStringLiteral("нет такого"));
    EXPECT_FALSE(control.value().isValid());
    for (int index = 0; index < control.count(); ++index)
        EXPECT_FALSE(control.segment(index)->isChecked());
    QTest::mouseClick(control.segment(1), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 2);

    // Space on the focused segment chooses it just as a click does.
    control.segment(2)->setFocus();
    QTest::keyClick(control.segment(2), Qt::Key_Space);
    EXPECT_EQ(control.value(), 2);
    EXPECT_EQ(chosen.count(), 3);
}

TEST(SegmentedControlTest, AssistiveToggleChoosesLikeAClickAndRefreshesStaySilent)
{
    SegmentedControl control(QStringLiteral("Панель"));
    // Here each segment's value is its own title as a QString, so values compare as text.
    for (const char* tab : {"Слой", "Станок", "Движение"})
        control.addSegment(QString::fromUtf8(tab), QString::fromUtf8(tab));
    control.setValue(QStringLiteral("Слой"));
    QSignalSpy chosen(&control, &SegmentedControl::chosen);

    test::accessibleToggle(control.segment(1));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0), QStringLiteral("Станок"));
    EXPECT_EQ(control.value(), QStringLiteral("Станок"));
    EXPECT_FALSE(test::accessiblyChecked(control.segment(0)));
    EXPECT_TRUE(test::accessiblyChecked(control.segment(1)));

    test::accessibleToggle(control.segment(1)); // the chosen segment cannot be unchosen
    EXPECT_TRUE(control.segment(1)->isChecked());
    EXPECT_EQ(chosen.count(), 1);

    // Setting the first segment back by code moves the check without a signal.
    control.setValue(QStringLiteral("Слой"));
    EXPECT_TRUE(control.segment(0)->isChecked());
    EXPECT_EQ(chosen.count(), 1);
}

TEST(StepperTest, KeepsAStoredValueOutsideTheRangeUntilTheUserSteps)
{
    Stepper stepper(QStringLiteral("Проходы · "), 1, 25);
    QSignalSpy stepped(&stepper, &Stepper::stepped);
    stepper.setValue(40);
    EXPECT_EQ(stepper.value(), 40);
    EXPECT_EQ(stepper.text(), "Проходы · 40");
    EXPECT_EQ(stepper.accessibleName(), "Проходы · 40");
    EXPECT_FALSE(stepper.incrementButton()->isEnabled());
    EXPECT_TRUE(stepper.decrementButton()->isEnabled());
    EXPECT_EQ(stepped.count(), 0);

    // From 40, above the maximum of 25, one step down lands on 25 rather than 39.
    QTest::mouseClick(stepper.decrementButton(), Qt::LeftButton);
    EXPECT_EQ(stepper.value(), 25);
    ASSERT_EQ(stepped.count(), 1);
    EXPECT_EQ(stepped.at(0).at(0).value<std::int64_t>(), 25);

    stepper.setValue(1);
    EXPECT_FALSE(stepper.decrementButton()->isEnabled());
    // At the minimum a step down leaves 1 and sends nothing; the Up key then steps as the user
    // would and is counted.
    stepper.stepDown();
    EXPECT_EQ(stepper.value(), 1);
    EXPECT_EQ(stepped.count(), 1);
    QTest::keyClick(&stepper, Qt::Key_Up);
    EXPECT_EQ(stepper.value(), 2);
    EXPECT_EQ(stepped.count(), 2);

    stepper.setValue(-3); // below the range: the next step up lands on the minimum
    stepper.stepUp();
    EXPECT_EQ(stepper.value(), 1);
}

TEST(StepperTest, LargerStepsStopAtTheEnds)
{
    // Step 10 between 1 and 100: 95 + 10 = 105 stops at 100, and 5 − 10 = −5 stops at 1.
    Stepper stepper(QStringLiteral("Отсев · "), 1, 100, 10);
    stepper.setValue(95);
    stepper.stepUp();
    EXPECT_EQ(stepper.value(), 100);
    stepper.setValue(5);
    stepper.stepDown();
    EXPECT_EQ(stepper.value(), 1);
}

TEST(DisclosureGroupTest, CollapsedAtFirstAndToggledByItsHeader)
{
    DisclosureGroup group(QStringLiteral("Параметры GRBL"));
    auto* content = new QLabel(QStringLiteral("$0=10"));
    group.setContent(content);
    // Shown first, since Qt reports a child as visible only when its window is shown.
    group.show();
    EXPECT_FALSE(group.isExpanded());
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(group.header()->text(), "Параметры GRBL");
    EXPECT_EQ(group.header()->arrowType(), Qt::RightArrow);

    // The spy starts after showing, so only the header's toggles count.
    QSignalSpy expanded(&group, &DisclosureGroup::expandedChanged);
    QTest::mouseClick(group.header(), Qt::LeftButton);
    EXPECT_TRUE(group.isExpanded());
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(group.header()->arrowType(), Qt::DownArrow);
    ASSERT_EQ(expanded.count(), 1);

    group.header()->setFocus();
    QTest::keyClick(group.header(), Qt::Key_Space);
    EXPECT_FALSE(content->isVisible());
}

} // namespace
} // namespace kestrune
