/*
 * Binds a line edit to a double in both directions. Each text change is parsed, and a finite
 * number is written to the binding and announced through edited(), while any other text is
 * ignored. resynchronise() rewrites the text from the binding at construction, on Return, on a
 * focus-out event from the field reaching the filter, on a locale change and on refresh() while
 * the field is unfocused. It blocks the field's signals while doing so, so writing the text never
 * feeds back into the binding.
 */
#include "KestruneLaser/Toolkit/NumberField.hpp"

#include "KestruneLaser/Toolkit/DisplayNumber.hpp"
#include "KestruneLaser/Toolkit/FieldRow.hpp"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kestrune {

namespace {

// The C locale for reading numbers, whatever locale the application set for the process.
locale_t numericCLocale()
{
    // The C numeric locale is created once and kept for the life of the process, so "." is the
    // decimal point whatever setlocale chose.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isTrimmed(QChar character)
{
    // Tabs and Unicode space separators, the no-break space among them, are trimmed. Line breaks
    // are not, so parse() rejects them.
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

} // namespace

NumberField::NumberField(const QString& title, Binding<double> value, QWidget* parent)
    : QWidget(parent), title_(title), value_(std::move(value)), caption_(new QLabel(title, this)),
      field_(new QLineEdit(this))
{
    layOutFieldRow(this, caption_, field_, title);

    connect(field_, &QLineEdit::textChanged, this, &NumberField::textChanged);
    connect(field_, &QLineEdit::returnPressed, this, &NumberField::resynchronise);
    resynchronise();
}

void NumberField::refresh()
{
    // Skipping the rewrite while the field has focus keeps the user's half-typed text, such as
    // "1.", from being replaced.
    if (!field_->hasFocus())
        resynchronise();
}

QString NumberField::format(double value)
{
    return DisplayNumber::decimal(value, DisplayNumber::Grouping::none);
}

std::optional<double> NumberField::parse(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    QString number = text.mid(begin, end - begin);
    // "1,5" becomes "1.5". "1,234.5" becomes "1.234.5", and strtod stops at the second point, so
    // that text is rejected.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray bytes = number.toUtf8();
    // strtod skips leading white space (line breaks among it); the field does not.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* stop = nullptr;
    const double value = strtod_l(bytes.constData(), &stop, numericCLocale());
    // Trailing text is rejected: "12mm" stops at "m". "inf", "nan" and values too large, which
    // strtod returns as infinity, are rejected by isfinite.
    if (stop != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool NumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::FocusOut)
        resynchronise();
    return QWidget::eventFilter(watched, event);
}

void NumberField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QWidget::changeEvent(event);
}

void NumberField::textChanged(const QString& text)
{
    const std::optional<double> value = parse(text);
    if (!value)
        return;
    // The value is written as typed, with no clamping.
    value_.set(*value);
    emit edited(*value);
}

void NumberField::resynchronise()
{
    const QString text = format(value_.get());
    // Equal text is left alone, so the cursor and the selection stay where they are.
    if (field_->text() == text)
        return;
    // Without the blocker, setText would emit textChanged and write the rounded value back to the
    // binding.
    const QSignalBlocker blocker(field_);
    field_->setText(text);
}

} // namespace kestrune
