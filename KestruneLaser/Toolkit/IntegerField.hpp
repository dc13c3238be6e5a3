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
// that reads as a whole number is written at once; other text leaves the value alone. The text is
// rewritten from the value, without grouping, when the row appears, on Return, on losing focus and
// on refresh() while the field is not focused. Main thread only.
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
    void textEdited(const QString& text);
    void resynchronise();

    Binding<std::int64_t> value_;
    QLabel* caption_;
    QLineEdit* field_;
};

} // namespace kestrune
