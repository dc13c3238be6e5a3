#include "KestruneLaser/Toolkit/PopUpPicker.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kestrune {

namespace {

// Beside the current entry's icon, as Qt's common style draws the label (px).
constexpr int iconGap = 4;
// The style draws the text 1 px in from each side of its field.
constexpr int textInset = 2;

} // namespace

PopUpPicker::PopUpPicker(QWidget* parent) : QComboBox(parent) { }

QString PopUpPicker::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return elided(option);
}

bool PopUpPicker::showsPlaceholder() const { return currentIndex() < 0 && !placeholderText().isEmpty(); }

QString PopUpPicker::elided(const QStyleOptionComboBox& option) const
{
    const QString text = showsPlaceholder() ? placeholderText() : option.currentText;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    int room = field.width() - textInset;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + iconGap;
    return option.fontMetrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
}

void PopUpPicker::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the text elided.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (showsPlaceholder())
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = elided(option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace kestrune
