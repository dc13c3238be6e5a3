/*
 * Builds a row of checkable tool buttons and adds each one to a ChoiceGroup. The value, setValue,
 * count and segment lookups go straight to that group, and its chosen signal is relayed as this
 * control's own. A style sheet colours the checked segment in the theme accent and a disabled
 * checked one in the muted accent. The disabled text colour for that sheet is read from the
 * palette once, at construction.
 */
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"

#include "KestruneLaser/Toolkit/ChoiceGroup.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QHBoxLayout>
#include <QToolButton>

namespace kestrune {

SegmentedControl::SegmentedControl(const QString& label, QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), choice_(new ChoiceGroup(this))
{
    setAccessibleName(label);
    layout_->setContentsMargins(0, 0, 0, 0);
    // With no margins and no spacing the button borders meet, so the segments read as one bar.
    layout_->setSpacing(0);
    // The signal is connected straight to a signal, so the tag reaches listeners unchanged.
    connect(choice_, &ChoiceGroup::chosen, this, &SegmentedControl::chosen);
    // While the window is busy the checked segment fades like everything else around it.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); padding: 3px 10px; background: palette(button); }"
        "QToolButton:checked { background: %1; color: white; border-color: %1; }"
        "QToolButton:checked:disabled { background: %2; color: %3; border-color: %2; }"
        "QToolButton:focus { border-color: %1; }")
                      .arg(Theme::accent().name(), Theme::mutedAccent().name(),
                          palette().color(QPalette::Disabled, QPalette::ButtonText).name()));
}

int SegmentedControl::addSegment(const QString& title, const QVariant& tag, const QIcon& icon)
{
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setFocusPolicy(Qt::StrongFocus);
    // Expanding width shares the row among the segments, and fixed height keeps the bar one button
    // tall.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    layout_->addWidget(button);
    // The returned index is the group's own, the same one that segment(int) takes.
    return choice_->add(button, tag);
}

// The static_cast relies on addSegment being the only place that adds to the private group, and it
// only adds QToolButtons.
QToolButton* SegmentedControl::segment(int index) const { return static_cast<QToolButton*>(choice_->button(index)); }

int SegmentedControl::count() const { return choice_->count(); }

QVariant SegmentedControl::value() const { return choice_->value(); }

void SegmentedControl::setValue(const QVariant& tag) { choice_->setValue(tag); }

} // namespace kestrune
