/*
 * A whole number with minus and plus buttons and arrow and plus/minus keys. Every user step goes
 * through stepUp or stepDown into userSet, which stores the value, refreshes the label, accessible
 * name and buttons, and emits stepped. setValue stores and refreshes but emits nothing. The
 * constructor raises the maximum to at least the minimum and the step to at least 1.
 */
#include "KestruneLaser/Toolkit/Stepper.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace kestrune {

Stepper::Stepper(const QString& title, std::int64_t minimum, std::int64_t maximum, std::int64_t step,
    QWidget* parent)
    : QWidget(parent), title_(title), minimum_(minimum), maximum_(std::max(minimum, maximum)),
      step_(std::max<std::int64_t>(step, 1)), value_(minimum), label_(new QLabel(this)),
      down_(new QToolButton(this)), up_(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_->setTextFormat(Qt::PlainText);
    row->addWidget(label_);
    row->addStretch(1);
    down_->setText(QStringLiteral("−"));
    up_->setText(QStringLiteral("+"));
    for (QToolButton* button : {down_, up_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus); // the stepper itself takes the keys
        row->addWidget(button);
    }
    row->setSpacing(2);
    connect(down_, &QToolButton::clicked, this, &Stepper::stepDown);
    connect(up_, &QToolButton::clicked, this, &Stepper::stepUp);
    refresh();
}

void Stepper::setValue(std::int64_t value)
{
    value_ = value;
    refresh();
}

QString Stepper::text() const { return title_ + QString::number(value_); }

void Stepper::stepUp()
{
    // From a value at or above the maximum, plus does nothing, and refresh has disabled its button
    // already.
    if (value_ >= maximum_)
        return;
    // Saturating: a value near the type's end must not wrap.
    const std::int64_t next = value_ > maximum_ - step_ ? maximum_ : value_ + step_;
    // The clamp pulls a step from below the range up onto it: with minimum 1 and step 1, −3 steps
    // to −2, which is clamped to 1.
    userSet(std::clamp(next, minimum_, maximum_));
}

void Stepper::stepDown()
{
    if (value_ <= minimum_)
        return;
    // Example: with minimum 1 and step 5, 4 goes to 1. From 40 with maximum 25, the result 39 is
    // clamped to 25.
    const std::int64_t next = value_ < minimum_ + step_ ? minimum_ : value_ - step_;
    userSet(std::clamp(next, minimum_, maximum_));
}

void Stepper::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Plus:
        stepUp();
        break;
    case Qt::Key_Down:
    case Qt::Key_Minus:
        stepDown();
        break;
    default:
        // Other keys go to QWidget, so Tab and shortcuts keep working.
        QWidget::keyPressEvent(event);
    }
}

void Stepper::refresh()
{
    label_->setText(text());
    setAccessibleName(text());
    // The enabled states come from the stored value, so outside the range only the button that
    // leads back in is enabled.
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}

void Stepper::userSet(std::int64_t value)
{
    // Nothing is emitted when the clamped step lands on the current value.
    if (value == value_)
        return;
    value_ = value;
    refresh();
    emit stepped(value_);
}

} // namespace kestrune
