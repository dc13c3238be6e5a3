#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QToolButton;

namespace kestrune {

// A whole number with a range and a step, shown as "<title> · <value>"-style text (the title is
// the caller's prefix) with a minus and a plus button. Up and Down arrows step as well.
//
// The stored value is shown as it is, even outside the range: a file may hold 40 passes where the
// range is 1…25, and the stepper keeps 40 until the user steps. A step lands inside the range
// (from 40 the minus gives 25) and the button that would lead further out is disabled.
// `stepped` fires only for the user's steps; setValue emits nothing. Main thread only.
class Stepper : public QWidget {
    Q_OBJECT

public:
    Stepper(const QString& title, std::int64_t minimum, std::int64_t maximum, std::int64_t step = 1,
        QWidget* parent = nullptr);

    std::int64_t value() const { return value_; }
    void setValue(std::int64_t value);
    QString text() const; // the visible title with the value, also the accessible name

    QToolButton* decrementButton() const { return down_; }
    QToolButton* incrementButton() const { return up_; }

    void stepUp();
    void stepDown();

signals:
    void stepped(std::int64_t value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void userSet(std::int64_t value);

    QString title_;
    std::int64_t minimum_;
    std::int64_t maximum_;
    std::int64_t step_;
    std::int64_t value_;
    QLabel* label_;
    QToolButton* down_;
    QToolButton* up_;
};

} // namespace kestrune
