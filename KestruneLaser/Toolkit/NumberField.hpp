#pragma once

#include "KestruneLaser/Toolkit/Binding.hpp"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace kestrune {

// The one decimal input of the window: a caption on the left (it carries the unit) and a small
// right-aligned text field bound two-way to a double.
//
// The field never rejects and never clamps: every edit that reads as a finite number (decimal
// comma or point) is written to the binding at once; anything else leaves the value alone. The
// text is rewritten from the value (locale format, at most three decimals, no grouping) only when
// the row appears, on Return, on losing focus, and on refresh() while the field is not focused,
// so the user's typing is never overwritten. Main thread only.
class NumberField : public QWidget {
    Q_OBJECT

public:
    NumberField(const QString& title, Binding<double> value, QWidget* parent = nullptr);

    // Call when the bound value may have changed elsewhere (the store's change signal): shows it
    // unless the user is typing in the field.
    void refresh();

    QString title() const { return title_; }
    QLineEdit* field() const { return field_; }
    QLabel* caption() const { return caption_; }

    // The value as the field shows it: the window's decimal format without grouping.
    static QString format(double value);
    // A typed text as the field reads it: trimmed of spaces and tabs, "," read as ".", converted
    // as C does and wholly consumed, finite. Nothing for anything else.
    static std::optional<double> parse(const QString& text);

signals:
    // After an edit (typing, or text set by assistive technology) wrote `value` to the binding.
    void edited(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void textChanged(const QString& text);
    void resynchronise();

    QString title_;
    Binding<double> value_;
    QLabel* caption_;
    QLineEdit* field_;
};

} // namespace kestrune
