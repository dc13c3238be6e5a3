/*
 * Builds the layer panel: a header, a QListWidget whose items carry LayerRow widgets, and a footer
 * of four buttons wired straight to StudioStore commands. The store holds the truth: each
 * documentChanged runs refresh, which grows or shrinks the rows to the project's layer count,
 * refills every row and mirrors the store's selection. The other way, rowChosen turns the list's
 * selection into store_.setSelected, and refresh blocks the list's signals so its own selection
 * changes never travel back to the store.
 */
#include "KestruneLaser/Window/LayerList.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"
#include "KestruneLaser/Window/LayerListAccessible.hpp"
#include "KestruneLaser/Window/LayerRow.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// A flat, keyboard-focusable icon button whose tooltip doubles as its accessible name; the object
// name lets it be found with findChild.
QToolButton* footerButton(Icons::Name icon, const QString& help, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(Icons::icon(icon));
    button->setToolTip(help);
    // The button shows only its symbol; the help text is what it is called.
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

LayerList::LayerList(StudioStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , list_(new QListWidget(this))
    , footer_(new QWidget(this))
{
    setObjectName(QStringLiteral("layers"));
    // Installs the accessibility factory for the rows and their list; repeated calls from more
    // panels do nothing.
    installLayerListAccessibility();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(Theme::Metrics::listSpacing);
    auto* title = new QLabel(QStringLiteral("Слои обработки"), this);
    title->setFont(Theme::font(Theme::TextRole::headline));
    auto* subtitle = new QLabel(QStringLiteral("Порядок работы сверху вниз"), this);
    Theme::setSecondary(subtitle, Theme::TextRole::caption);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    list_->setObjectName(QStringLiteral("layerRows"));
    list_->setAccessibleName(QStringLiteral("Слои обработки"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    column->addWidget(list_, 1);

    footer_->setObjectName(QStringLiteral("layerFooter"));
    auto* footer = new QHBoxLayout(footer_);
    footer->setContentsMargins(11, 11, 11, 11);
    auto* up = footerButton(Icons::Name::arrowUp, QStringLiteral("Раньше"), "moveUp", footer_);
    auto* down = footerButton(Icons::Name::arrowDown, QStringLiteral("Позже"), "moveDown", footer_);
    auto* copy = footerButton(Icons::Name::plusSquareOnSquare, QStringLiteral("Дублировать слой"), "duplicate", footer_);
    auto* trash = footerButton(Icons::Name::trash, QStringLiteral("Удалить слой"), "delete", footer_);
    footer->addWidget(up);
    footer->addWidget(down);
    footer->addStretch(1);
    footer->addWidget(copy);
    footer->addWidget(trash);
    column->addWidget(footer_);

    // The buttons act on the store's selected layer; refresh disables the whole footer when there
    // is none.
    connect(up, &QToolButton::clicked, &store_, &StudioStore::moveSelectedUp);
    connect(down, &QToolButton::clicked, &store_, &StudioStore::moveSelectedDown);
    connect(copy, &QToolButton::clicked, &store_, &StudioStore::duplicateSelected);
    connect(trash, &QToolButton::clicked, &store_, &StudioStore::removeSelected);
    connect(list_, &QListWidget::itemSelectionChanged, this, &LayerList::rowChosen);
    connect(&store_, &StudioStore::documentChanged, this, &LayerList::refresh);
    // Fills the list once for the project the store already holds, before any change arrives.
    refresh();
}

void LayerList::refresh()
{
    // Without this block, setCurrentRow and clearSelection below would emit itemSelectionChanged,
    // and rowChosen would write the store back in the middle of a refresh.
    const QSignalBlocker blocker(list_);
    const auto& layers = store_.project().layers;
    const int count = static_cast<int>(layers.size());
    // Rows are kept and refilled rather than rebuilt: an edit in the inspector arrives here on
    // every keystroke.
    while (list_->count() > count)
        delete list_->takeItem(list_->count() - 1);
    const int kept = list_->count();
    while (list_->count() < count) {
        auto* item = new QListWidgetItem(list_);
        auto* row = new LayerRow(store_, list_);
        // The item's height is taken from the new row before show() fills it.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
    // A new row's switch would join the Tab order at the window's end: it goes after the list
    // and the switches above it, so Tab walks the list, its switches in list order, the footer.
    for (int index = std::max(kept, 1) - 1; index < count; ++index) {
        QWidget* previous = index == 0 ? static_cast<QWidget*>(list_) : row(index - 1)->enabledBox();
        QWidget::setTabOrder(previous, row(index)->enabledBox());
    }
    for (int index = 0; index < count; ++index) {
        const laser::Layer& layer = layers[static_cast<std::size_t>(index)];
        QListWidgetItem* item = list_->item(index);
        // "2. Name", the same text as the row's title; RowAccessible reads this role as the row's
        // accessible name.
        item->setData(Qt::AccessibleTextRole, QString::number(index + 1) + QStringLiteral(". ")
                + QString::fromStdString(layer.name));
        row(index)->show(layer, static_cast<std::size_t>(index));
    }

    const auto selected = store_.selectedIndex();
    // A selected layer becomes the current row, which in SingleSelection also selects it.
    if (selected) {
        list_->setCurrentRow(static_cast<int>(*selected));
    } else {
        list_->clearSelection();
        // Both are cleared so that no row stays current for the keyboard once the store has no
        // selection.
        list_->setCurrentItem(nullptr);
    }
    for (int index = 0; index < count; ++index) {
        // setHighlighted returns early when nothing changes, so only the rows that gain or lose
        // the selection repaint.
        row(index)->setHighlighted(selected && static_cast<std::size_t>(index) == *selected);
    }
    footer_->setEnabled(selected.has_value());
}

LayerRow* LayerList::row(int index) const
{
    // Every item gets a LayerRow as its widget in refresh, which is what makes this cast hold for
    // any index below count.
    return static_cast<LayerRow*>(list_->itemWidget(list_->item(index)));
}

void LayerList::rowChosen()
{
    // One selection for the whole window: a list emptied by a click beside the rows or a
    // Ctrl+click empties the store's too, so the inspector and the footer follow.
    const auto rows = list_->selectedItems();
    const auto& layers = store_.project().layers;
    // -1 stands for an empty selection; any row without a matching layer is treated the same way.
    const int index = rows.isEmpty() ? -1 : list_->row(rows.front());
    if (index < 0 || static_cast<std::size_t>(index) >= layers.size()) {
        store_.setSelected(std::nullopt);
        return;
    }
    // The store selects by the layer's id, taken from the layer at the chosen row's position.
    store_.setSelected(layers[static_cast<std::size_t>(index)].id);
}

} // namespace kestrune
