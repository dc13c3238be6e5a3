/*
 * Lays out one caption and field row. The stretch after the minimum gap pushes the fixed-width
 * field to the right edge.
 */
#include "KestruneLaser/Toolkit/FieldRow.hpp"

#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kestrune {

void layOutFieldRow(QWidget* owner, QLabel* caption, QLineEdit* field, const QString& title)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    caption->setTextFormat(Qt::PlainText);
    Theme::setSecondary(caption, Theme::TextRole::caption);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addSpacing(Theme::Metrics::numberFieldMinimumGap);
    row->addStretch(1);
    field->setFixedWidth(Theme::Metrics::numberFieldWidth);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(title);
    // The owner must override eventFilter to act on these events. Without that, installing the
    // filter does nothing.
    field->installEventFilter(owner);
    row->addWidget(field, 0, Qt::AlignVCenter);
    // Focusing the row, by Tab or a click on the owner, lands in the field.
    owner->setFocusProxy(field);
}

} // namespace kestrune
