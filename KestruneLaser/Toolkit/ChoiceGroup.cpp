/*
 * Keeps a set of checkable buttons and the index of the checked one in step. add gives each button
 * a group id equal to its index in buttons_ and tags_, so the group's idToggled leads straight to
 * a tag. toggled turns a user's check into chosen, while setValue rewrites the checks with the
 * group's signals blocked.
 */
#include "KestruneLaser/Toolkit/ChoiceGroup.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalBlocker>

namespace kestrune {

ChoiceGroup::ChoiceGroup(QObject* parent) : QObject(parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idToggled, this, &ChoiceGroup::toggled);
}

int ChoiceGroup::add(QAbstractButton* button, const QVariant& tag)
{
    // The index is the count before the push, so ids run 0, 1, 2… with no gaps: the third button
    // added gets 2.
    const int index = count();
    button->setCheckable(true);
    group_->addButton(button, index);
    buttons_.push_back(button);
    tags_.push_back(tag);
    return index;
}

QAbstractButton* ChoiceGroup::button(int index) const
{
    return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

QVariant ChoiceGroup::value() const
{
    return current_ >= 0 ? tags_[static_cast<std::size_t>(current_)] : QVariant();
}

void ChoiceGroup::setValue(const QVariant& tag)
{
    // The first button with an equal tag wins. With none, found stays -1, every button ends
    // unchecked and value() returns an invalid QVariant.
    int found = -1;
    for (int index = 0; index < count(); ++index) {
        if (tags_[static_cast<std::size_t>(index)] == tag) {
            found = index;
            break;
        }
    }
    current_ = found;
    const QSignalBlocker blocker(group_);
    // An exclusive group cannot uncheck its last checked button.
    group_->setExclusive(false);
    for (int index = 0; index < count(); ++index)
        buttons_[static_cast<std::size_t>(index)]->setChecked(index == found);
    group_->setExclusive(true);
}

void ChoiceGroup::toggled(int index, bool checked)
{
    // The button left behind reports its unchecking too; only the one checked counts.
    if (!checked || index == current_)
        return;
    // Set before emitting, so a handler reading value() already sees the new tag.
    current_ = index;
    emit chosen(tags_[static_cast<std::size_t>(index)]);
}

} // namespace kestrune
