/*
 * Replaces Qt's accessible view of the layer list with one built from the row widgets. A factory
 * answers for LayerRow objects and for a QListWidget whose parent is a LayerList, and leaves every
 * other object to Qt. RowsAccessible maps children to rows by list index; RowAccessible finds its
 * list through the viewport's parent and its item by searching that list for its own widget, so
 * both agree on positions. Row names come from the AccessibleTextRole that LayerList::refresh
 * sets.
 */
#include "KestruneLaser/Window/LayerListAccessible.hpp"

#include "KestruneLaser/Window/LayerList.hpp"
#include "KestruneLaser/Window/LayerRow.hpp"

#include <QAccessibleWidget>
#include <QListWidget>

namespace kestrune {

namespace {

// The position of the row widget in the list, or -1.
int indexOfRow(const QListWidget& list, const QObject* row)
{
    // A linear search; -1 when the object is not an item widget of this list, which list.item(-1)
    // turns into null.
    for (int index = 0; index < list.count(); ++index) {
        if (list.itemWidget(list.item(index)) == row)
            return index;
    }
    return -1;
}

// The interface of the item's row; none for no item.
QAccessibleInterface* rowInterface(const QListWidget& list, QListWidgetItem* item)
{
    // The row's interface comes through the installed factory, so a LayerRow yields a
    // RowAccessible.
    return item != nullptr ? QAccessible::queryAccessibleInterface(list.itemWidget(item)) : nullptr;
}

// The list of a LayerList: one child per row, in list order.
class RowsAccessible : public QAccessibleWidget {
public:
    explicit RowsAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) { }

    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }

    int childCount() const override { return list()->count(); }

    QAccessibleInterface* child(int index) const override { return rowInterface(*list(), list()->item(index)); }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr ? indexOfRow(*list(), child->object()) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Accessibility passes screen coordinates, while itemAt expects the viewport's.
        const QPoint point = list()->viewport()->mapFromGlobal(QPoint(x, y));
        return rowInterface(*list(), list()->itemAt(point));
    }

    QAccessibleInterface* focusChild() const override
    {
        // With focus on the list itself, the current row is the focused child; focus inside a row,
        // such as on its switch, is left to the base class.
        if (list()->hasFocus())
            return rowInterface(*list(), list()->currentItem());
        return QAccessibleWidget::focusChild();
    }
};

// A row: a selectable list item named like its first line, whose children are the row's
// switch and texts. Pressing it selects its layer, as a click on it does.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(LayerRow* row) : QAccessibleWidget(row, QAccessible::ListItem) { }

    QListWidget* list() const
    {
        // Item widgets live in the list's viewport, so the list is the viewport's parent; null
        // when the row is not inside a QListWidget.
        QWidget* viewport = widget()->parentWidget();
        return viewport != nullptr ? qobject_cast<QListWidget*>(viewport->parentWidget()) : nullptr;
    }

    QListWidgetItem* item() const
    {
        QListWidget* rows = list();
        return rows != nullptr ? rows->item(indexOfRow(*rows, widget())) : nullptr;
    }

    QAccessibleInterface* parent() const override
    {
        QListWidget* rows = list();
        return rows != nullptr ? QAccessible::queryAccessibleInterface(rows) : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            if (QListWidgetItem* row = item())
                return row->data(Qt::AccessibleTextRole).toString();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.focusable = true;
        if (QListWidgetItem* row = item()) {
            state.selected = row->isSelected();
            // A row counts as focused only while the list has focus and this row is its current
            // item.
            state.focused = list()->hasFocus() && list()->currentItem() == row;
        }
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        QListWidgetItem* row = item();
        // Ignored while the list is disabled, as a click would be; setCurrentItem selects the row,
        // and the list's selection signal reaches LayerList::rowChosen.
        if (action == pressAction() && row != nullptr && list()->isEnabled())
            list()->setCurrentItem(row);
    }
};

QAccessibleInterface* layerListInterface(const QString& key, QObject* object)
{
    if (key == QLatin1String("kestrune::LayerRow"))
        return new RowAccessible(static_cast<LayerRow*>(object));
    // The key is the class name; only a QListWidget that is a LayerList's direct child is taken
    // over, other lists keep Qt's interface.
    if (key == QLatin1String("QListWidget") && qobject_cast<LayerList*>(object->parent()) != nullptr)
        return new RowsAccessible(static_cast<QListWidget*>(object));
    return nullptr;
}

} // namespace

void installLayerListAccessibility()
{
    // The function-local static runs the lambda once, so many panels never install the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(layerListInterface);
        return true;
    }();
    (void)installed;
}

} // namespace kestrune
