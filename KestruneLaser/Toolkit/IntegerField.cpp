/*
 * Keeps a line edit and an int64 Binding in step. textChanged parses each edit and writes it to
 * the binding at once. resynchronise rewrites the text from the binding and records it in shown_.
 * That happens at construction, on Return, on focus loss (through the event filter layOutFieldRow
 * installs on this widget) and on refresh() while the field is unfocused.
 */
#include "KestruneLaser/Toolkit/IntegerField.hpp"

#include "KestruneLaser/Toolkit/DisplayNumber.hpp"
#include "KestruneLaser/Toolkit/FieldRow.hpp"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace kestrune {

IntegerField::IntegerField(const QString& title, Binding<std::int64_t> value, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), caption_(new QLabel(title, this)), field_(new QLineEdit(this))
{
    layOutFieldRow(this, caption_, field_, title);

    connect(field_, &QLineEdit::textChanged, this, &IntegerField::textChanged);
    connect(field_, &QLineEdit::returnPressed, this, &IntegerField::resynchronise);
    resynchronise();
}

void IntegerField::refresh()
{
    // The text is never rewritten under the cursor while the user is typing.
    if (!field_->hasFocus())
        resynchronise();
}

std::optional<std::int64_t> IntegerField::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype index = 0;
    // A lone sign or empty text returns nullopt, as does any character other than ASCII digits
    // after the sign.
    if (index < trimmed.size() && (trimmed[index] == QLatin1Char('+') || trimmed[index] == QLatin1Char('-')))
        ++index;
    if (index == trimmed.size())
        return std::nullopt;
    for (; index < trimmed.size(); ++index) {
        if (trimmed[index] < QLatin1Char('0') || trimmed[index] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10); // refuses what overflows 64 bits
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool IntegerField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::FocusOut)
        resynchronise();
    return QWidget::eventFilter(watched, event);
}

void IntegerField::textChanged(const QString& text)
{
    // While the user types, the edit began when the text was last rewritten from the value; text
    // set from outside (assistive technology) is an edit of its own.
    const std::int64_t before = field_->hasFocus() ? shown_ : value_.get();
    const std::int64_t value = parse(text).value_or(before);
    if (value != value_.get())
        value_.set(value);
}

void IntegerField::resynchronise()
{
    shown_ = value_.get();
    const QString text = DisplayNumber::whole(shown_);
    if (field_->text() == text)
        return;
    // Blocking signals stops the rewrite from re-entering textChanged. The early return above
    // leaves a field whose text already matches untouched.
    const QSignalBlocker blocker(field_);
    field_->setText(text);
}

} // namespace kestrune
