#include "KestruneLaser/Toolkit/SegmentedControl.hpp"

#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace kestrune {

SegmentedControl::SegmentedControl(const QString& label, QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this))
{
    setAccessibleName(label);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::clicked);
    const QString accent = Theme::accent().name();
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); padding: 3px 10px; background: palette(button); }"
        "QToolButton:checked { background: %1; color: white; border-color: %1; }"
        "QToolButton:focus { border-color: %1; }")
                      .arg(accent));
}

int SegmentedControl::addSegment(const QString& title, const QVariant& tag, const QIcon& icon)
{
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    const int index = count();
    group_->addButton(button, index);
    layout_->addWidget(button);
    buttons_.push_back(button);
    tags_.push_back(tag);
    return index;
}

QToolButton* SegmentedControl::segment(int index) const
{
    return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

QVariant SegmentedControl::value() const
{
    return current_ >= 0 ? tags_[static_cast<std::size_t>(current_)] : QVariant();
}

void SegmentedControl::setValue(const QVariant& tag)
{
    int found = -1;
    for (int index = 0; index < count(); ++index) {
        if (tags_[static_cast<std::size_t>(index)] == tag) {
            found = index;
            break;
        }
    }
    current_ = found;
    // An exclusive group cannot uncheck its last checked button.
    group_->setExclusive(false);
    for (int index = 0; index < count(); ++index)
        buttons_[static_cast<std::size_t>(index)]->setChecked(index == found);
    group_->setExclusive(true);
}

void SegmentedControl::clicked(int index)
{
    if (index == current_)
        return;
    current_ = index;
    emit chosen(tags_[static_cast<std::size_t>(index)]);
}

} // namespace kestrune
