/*
 * Gives a MenuButton, its menu and that menu's items their own accessible interfaces through a
 * factory that Qt calls with each class name of an object, starting from the most derived. The
 * factory claims only a QMenu whose parent widget is a MenuButton, and an action whose QObject
 * parent is such a menu; it returns nothing for any other object, so Qt builds its usual interface
 * for it. The three interfaces link into one tree: the button has the menu as its child, the menu
 * has the button as its parent and its actions as its children, and each item has the menu as its
 * parent. Each item holds guarded pointers and reports itself invalid once its menu or its action
 * is destroyed. Every action asked for by assistive technology is queued, so doAction returns
 * before a menu or a dialog starts its own loop.
 */
#include "KestruneLaser/Toolkit/MenuButtonAccessible.hpp"

#include "KestruneLaser/Toolkit/MenuButton.hpp"

#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWindow>

namespace kestrune {

namespace {

// A text as a name: "&&" stands for "&", a single "&" marks the mnemonic.
QString withoutMnemonic(const QString& text)
{
    // Example: "Save && E&xit" gives "Save & Exit". The first "&" of "&&" is skipped and the
    // second is kept; the "&" before "x" is dropped. A lone "&" at the very end is kept, because
    // no character follows it.
    QString name;
    name.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == QLatin1Char('&') && index + 1 < text.size())
            ++index;
        name += text[index];
    }
    return name;
}

// The menu button that owns this menu, or none.
MenuButton* ownerOf(const QMenu* menu)
{
    // A MenuButton creates its menu with itself as the parent. A menu with any other parent, or
    // none, yields null, and the factory then leaves that menu to Qt.
    return menu != nullptr ? qobject_cast<MenuButton*>(menu->parentWidget()) : nullptr;
}

class ButtonAccessible : public QAccessibleWidget {
public:
    // The ButtonMenu role lets a screen reader announce this as a button that opens a menu, not as
    // a plain push button.
    explicit ButtonAccessible(MenuButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) { }

    MenuButton* button() const { return static_cast<MenuButton*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set explicitly wins. Otherwise the visible title is used without its
        // mnemonic marker.
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // hasPopup and expandable are always set. Only expanded follows the menu, and it is true
        // while the menu is on screen.
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = button()->menu() != nullptr && button()->menu()->isVisible();
        state.pressed = button()->isDown();
        return state;
    }

    // The menu is counted whether it is open or closed, so its items can be reached even before it
    // is shown.
    int childCount() const override { return button()->menu() != nullptr ? 1 : 0; }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && button()->menu() != nullptr ? QAccessible::queryAccessibleInterface(button()->menu())
                                                         : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Any interface other than this button's own menu gets -1.
        return child != nullptr && child->object() != nullptr && child->object() == button()->menu() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button offers neither action. Both of them open the menu.
        if (button()->isEnabled())
            names << showMenuAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            // Later, from the event loop: the menu runs a loop of its own until it closes, and
            // assistive technology waits for this call to return.
            if (button()->isEnabled())
                QMetaObject::invokeMethod(button(), &QPushButton::showMenu, Qt::QueuedConnection);
            // The button's own action names stop here even when it is disabled, so the base class
            // never sees them.
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// The menu of a menu button: a child of the button, its items its children in menu order.
class MenuAccessible : public QAccessibleWidget {
public:
    // The PopupMenu role makes this menu read as a pop-up menu rather than as an ordinary widget.
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) { }

    QMenu* menu() const { return static_cast<QMenu*>(widget()); }

    QAccessibleInterface* parent() const override
    {
        MenuButton* button = ownerOf(menu());
        // The parent is the button rather than the menu's top-level window, which is what joins
        // the menu into the button's subtree.
        return button != nullptr ? QAccessible::queryAccessibleInterface(button) : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text kind) const override
    {
        // An unnamed menu takes the title of its button, so a screen reader gives both the same
        // name.
        if (kind == QAccessible::Name && menu()->accessibleName().isEmpty()) {
            if (MenuButton* button = ownerOf(menu()))
                return withoutMnemonic(button->text());
        }
        return QAccessibleWidget::text(kind);
    }

    // Separators and hidden actions count too, so every index matches the position in actions()
    // that child() reads.
    int childCount() const override { return static_cast<int>(menu()->actions().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = menu()->actions();
        return index >= 0 && index < actions.size() ? QAccessible::queryAccessibleInterface(actions[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr)
            return -1;
        // An interface whose object is not an action of this menu gets -1, because qobject_cast or
        // indexOf finds nothing.
        return static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction*>(child->object())));
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // x and y are screen coordinates, so they are mapped into the menu before Qt's own hit
        // test runs.
        QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return action != nullptr ? QAccessible::queryAccessibleInterface(action) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        QAction* active = menu()->activeAction();
        // A closed menu has no focused item, even if it still remembers an active action.
        return menu()->isVisible() && active != nullptr ? QAccessible::queryAccessibleInterface(active) : nullptr;
    }
};

// An item of a menu button's menu. Pressing it closes the menu, then runs its command.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Both pointers are guarded, so a destroyed menu or action makes isValid() false instead of
    // leaving the pointer dangling.
    ItemAccessible(QMenu* menu, QAction* action) : menu_(menu), action_(action) { }

    bool isValid() const override { return !menu_.isNull() && !action_.isNull(); }
    QObject* object() const override { return action_; }
    // Qt returns null here while the menu has no native window yet.
    QWindow* window() const override { return menu_ ? menu_->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        return menu_ ? QAccessible::queryAccessibleInterface(menu_.data()) : nullptr;
    }
    // Items are leaves: they report no children, no child index and no hit target.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name:
            return withoutMnemonic(action_->text());
        case QAccessible::Description:
            // The tooltip becomes the description only when it differs from the name, so the same
            // words are not read out twice.
            return action_->toolTip() != withoutMnemonic(action_->text()) ? action_->toolTip() : QString();
        case QAccessible::Accelerator:
            // This is the shortcut in the platform's own notation, and empty when the action has
            // none.
            return action_->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    // Names come from the action, so setting them here has no effect.
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        // Items of a hidden menu have no place on screen. actionGeometry is relative to the menu,
        // so it is mapped to screen coordinates.
        if (!isValid() || !menu_->isVisible())
            return {};
        const QRect geometry = menu_->actionGeometry(action_);
        return QRect(menu_->mapToGlobal(geometry.topLeft()), geometry.size());
    }

    QAccessible::Role role() const override
    {
        // Separators get their own role, so they are not announced as items.
        return isValid() && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // An item is invisible when either the action itself or the whole menu is hidden.
        state.invisible = !action_->isVisible() || !menu_->isVisible();
        state.offscreen = state.invisible;
        state.disabled = !action_->isEnabled();
        state.focusable = !action_->isSeparator();
        // The focused item is the active action of a visible menu, and hot tracking follows it.
        state.focused = menu_->isVisible() && menu_->activeAction() == action_.data();
        state.hotTracked = state.focused;
        state.checkable = action_->isCheckable();
        state.checked = action_->isChecked();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is supported; every other interface type asked for gets null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        // Separators, disabled items and items whose menu or action is gone offer no action at
        // all.
        if (!isValid() || action_->isSeparator() || !action_->isEnabled())
            return {};
        return {pressAction()};
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid() || action_->isSeparator() || !action_->isEnabled())
            return;
        // The menu closes first, so a dialog the command opens never sits under it; the command
        // runs from the event loop, as its dialog may run a loop of its own while assistive
        // technology waits for this call to return.
        menu_->hide();
        QMetaObject::invokeMethod(action_.data(), &QAction::trigger, Qt::QueuedConnection);
    }

    // No key bindings are reported for the press action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QMenu> menu_;
    QPointer<QAction> action_;
};

QAccessibleInterface* menuButtonInterface(const QString& key, QObject* object)
{
    // A MenuButton's most derived class name comes first, so this key matches before any
    // QPushButton key would.
    if (key == QLatin1String("kestrune::MenuButton"))
        return new ButtonAccessible(static_cast<MenuButton*>(object));
    if (key == QLatin1String("QMenu") && ownerOf(static_cast<QMenu*>(object)) != nullptr)
        return new MenuAccessible(static_cast<QMenu*>(object));
    if (key == QLatin1String("QAction")) {
        // Actions created by QMenu::addAction have the menu as their QObject parent. Actions
        // parented elsewhere are left to Qt, even when they are shown in this menu.
        auto* menu = qobject_cast<QMenu*>(object->parent());
        if (ownerOf(menu) != nullptr)
            return new ItemAccessible(menu, static_cast<QAction*>(object));
    }
    return nullptr;
}

} // namespace

void installMenuButtonAccessibility()
{
    // The static initialiser runs once, so every later MenuButton constructor calls this without
    // registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonInterface);
        return true;
    }();
    (void)installed;
}

} // namespace kestrune
