#pragma once

#include "KestruneLaser/Toolkit/Binding.hpp"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace kestrune {

// A titled whole-number field (a TCP port, the PWM range), laid out like a NumberField. Each edit
// that reads as a whole number is written at once. Other text leaves the value as it was before
// the edit began: "12,5" typed over 1000 keeps 1000, not the 12 it passed through. The text is
// rewritten from the value, without grouping, when the row appears, on Return, on losing focus and
// on refresh() while the field is not focused. Edits by typing and by assistive technology act
// alike. Main thread only.
class IntegerField : public QWidget {
    Q_OBJECT

public:
    IntegerField(const QString& title, Binding<std::int64_t> value, QWidget* parent = nullptr);

    void refresh();
    QLineEdit* field() const { return field_; }

    // Optional sign and decimal digits, spaces and tabs around them allowed; nothing otherwise.
    static std::optional<std::int64_t> parse(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged(const QString& text);
    void resynchronise();

    Binding<std::int64_t> value_;
    QLabel* caption_;
    QLineEdit* field_;
    std::int64_t shown_ = 0; // the value the text was last rewritten from
};

} // namespace kestrune
