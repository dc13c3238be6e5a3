/*
 * Builds a collapsible section: a checkable, auto-raised tool button sits above at most one
 * content widget in a zero-margin vertical layout. The button's checked state is the expansion
 * itself, and its toggled signal runs apply(), which swaps the arrow and shows or hides the
 * content, then emits expandedChanged.
 */
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"

#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), header_(new QToolButton(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_->setText(title);
    header_->setCheckable(true);
    header_->setChecked(false);
    header_->setAutoRaise(true);
    header_->setFocusPolicy(Qt::StrongFocus);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    layout_->addWidget(header_, 0, Qt::AlignLeft);
    // setExpanded only calls setChecked, so both clicks and calls from code arrive here. Asking
    // for the state the button already has toggles nothing and emits nothing.
    connect(header_, &QToolButton::toggled, this, [this](bool expanded) {
        apply(expanded);
        emit expandedChanged(expanded);
    });
}

void DisclosureGroup::setContent(QWidget* content)
{
    if (content_ != nullptr)
        delete content_;
    content_ = content;
    if (content_ != nullptr) {
        layout_->addWidget(content_);
        // New content takes the current state, so content set on a group that is already expanded
        // shows at once.
        content_->setVisible(isExpanded());
    }
}

bool DisclosureGroup::isExpanded() const { return header_->isChecked(); }

void DisclosureGroup::setExpanded(bool expanded) { header_->setChecked(expanded); }

void DisclosureGroup::apply(bool expanded)
{
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (content_ != nullptr)
        content_->setVisible(expanded);
}

} // namespace kestrune
