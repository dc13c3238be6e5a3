#include "KestruneLaser/Window/MainWindow.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/DesktopApplication.hpp"
#include "KestruneLaser/Window/Studio.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace kestrune {

MainWindow::MainWindow(StudioStore& store, bool detectHardware, QWidget* parent)
    : QMainWindow(parent)
    , store_(store)
{
    setWindowTitle(DesktopApplication::displayName());
    setObjectName(QStringLiteral("laser"));
    studio_ = new Studio(store, detectHardware, this);
    studio_->setMinimumSize(minimumStudioSize);
    setCentralWidget(studio_);
    buildMenus();
    placeOnScreen();
    connect(&store_, &StudioStore::runChanged, this, &MainWindow::updateActions);
    connect(&store_, &StudioStore::documentChanged, this, &MainWindow::updateActions);
    // An open or an SVG import holds the main thread: the platform's wait cursor shows the window
    // is busy, not hung. An image import runs in the background; the notice names it.
    connect(&store_, &StudioStore::mainThreadWork, this, [](bool started) {
        if (started)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
    updateActions();
}

MainWindow::Placement MainWindow::placement(QSize preferred, QSize minimum, const QRect& area)
{
    const bool maximised = minimum.width() > area.width() || minimum.height() > area.height();
    const QSize size = maximised ? minimum : preferred.boundedTo(area.size()).expandedTo(minimum);
    QRect frame = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area);
    frame.moveTo(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
    return {frame, maximised};
}

void MainWindow::placeOnScreen()
{
    // The sizes are the studio's: the menu bar, when the desktop leaves it in the window, and the
    // window manager's frame come on top of them.
    const QMargins decorations = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize frame(decorations.left() + decorations.right(), decorations.top() + decorations.bottom());
    const QSize chrome = layout()->totalMinimumSize() - minimumStudioSize + frame;
    const Placement place
        = placement(defaultStudioSize + chrome, minimumStudioSize + chrome, screen()->availableGeometry());
    setGeometry(place.frame.marginsRemoved(decorations));
    if (place.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window manager's decorations are known once the window is on the screen: a window that
    // then sticks out of the free area (a title bar pushing the run bar under the screen's edge)
    // is placed again, once.
    if (!placedWithDecorations_ && windowHandle()) {
        placedWithDecorations_ = true;
        windowHandle()->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            && !windowHandle()->frameMargins().isNull()
            && !screen()->availableGeometry().contains(frameGeometry()))
            placeOnScreen();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("fileMenu"));
    struct Item {
        const char* name;
        QString title;
        QKeySequence shortcut;
        void (*act)(StudioStore&);
    };
    const Item items[] = {
        {"newProject", QStringLiteral("Новый проект"), QKeySequence(Qt::CTRL | Qt::Key_N),
            [](StudioStore& store) { store.newProject(); }},
        {"openProject", QStringLiteral("Открыть проект…"), QKeySequence(Qt::CTRL | Qt::Key_O),
            [](StudioStore& store) { store.openProject(); }},
        {"saveProject", QStringLiteral("Сохранить проект…"), QKeySequence(Qt::CTRL | Qt::Key_S),
            [](StudioStore& store) { store.save(); }},
        {"importArtwork", QStringLiteral("Импортировать графику…"), QKeySequence(Qt::CTRL | Qt::Key_I),
            [](StudioStore& store) { store.importArtwork(); }},
    };
    for (const Item& item : items) {
        QAction* action = file->addAction(item.title);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.shortcut);
        const auto act = item.act;
        connect(action, &QAction::triggered, this, [this, act] { act(store_); });
        documentActions_.append(action);
    }
    cancelImportAction_ = file->addAction(QStringLiteral("Отменить импорт"));
    cancelImportAction_->setObjectName(QStringLiteral("cancelImport"));
    connect(cancelImportAction_, &QAction::triggered, this, [this] { store_.cancelImport(); });
    // Quitting asks the same questions as closing the window: not during a session, not over
    // unsaved changes. It ends an image import that is still running.
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Выход"));
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* machine = menuBar()->addMenu(QStringLiteral("Станок"));
    machine->setObjectName(QStringLiteral("machineMenu"));
    stopAction_ = machine->addAction(QStringLiteral("Остановить обработку"));
    stopAction_->setObjectName(QStringLiteral("stopRun"));
    stopAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(stopAction_, &QAction::triggered, this, [this] { store_.requestStop(); });
}

void MainWindow::updateActions()
{
    const bool busy = store_.busy();
    for (QAction* action : documentActions_)
        action->setEnabled(!busy);
    stopAction_->setEnabled(busy);
    cancelImportAction_->setEnabled(!store_.document().importing.isEmpty());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (store_.canQuit())
        event->accept();
    else
        event->ignore();
}

} // namespace kestrune
