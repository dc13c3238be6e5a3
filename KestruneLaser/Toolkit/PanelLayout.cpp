/*
 * Builds the widgets and layouts that panels repeat. Each label shows plain text and takes its
 * font or colour from Theme. labelledRow() makes a new row widget, moves the given control into it
 * beside a caption that also names the control, and limits how wide a combo box can make the row.
 */
#include "KestruneLaser/Toolkit/PanelLayout.hpp"

#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune::PanelLayout {

namespace {

constexpr int minimumPickerCharacters = 10;

} // namespace

QVBoxLayout* stack(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    // No margins, so stacks nested inside stacks do not add up their insets.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Top alignment keeps the items packed at the top of a taller panel instead of spread down it.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(Theme::TextRole::headline));
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::boldFont(Theme::TextRole::subheadline));
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    Theme::setSecondary(label, Theme::TextRole::caption);
    return label;
}

QFrame* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    Theme::setForeground(line, Theme::tertiaryText());
    return line;
}

QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, row);
    title->setTextFormat(Qt::PlainText);
    // As the buddy, the label's mnemonic moves focus to the control.
    title->setBuddy(control);
    // The control is moved into the row whatever parent it had before.
    control->setParent(row);
    control->setAccessibleName(label);
    // A pop-up shows its longest entry when there is room and elides it in a narrow panel, so its
    // row never widens the panel.
    if (auto* picker = qobject_cast<QComboBox*>(control)) {
        // The width hint comes from at least ten characters rather than the longest entry, so a
        // long entry cannot widen the panel.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(minimumPickerCharacters);
    }
    layout->addWidget(title);
    // The control takes all the width left over, and the label keeps its natural size.
    layout->addWidget(control, 1);
    return row;
}

} // namespace kestrune::PanelLayout
