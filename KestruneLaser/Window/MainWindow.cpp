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
    const QSize fitting = minimum.boundedTo(area.size());
    const QSize size = maximised ? fitting : preferred.boundedTo(area.size()).expandedTo(minimum);
    return {QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area), fitting, maximised};
}

QMargins MainWindow::decorations() const
{
    return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

QSize MainWindow::chrome() const
{
    const QMargins frame = decorations();
    return layout()->totalMinimumSize() - studio_->minimumSize()
        + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

void MainWindow::placeOnScreen()
{
    // The minimum first: a geometry below the old minimum would be grown back to it.
    const QSize around = chrome();
    const Placement place
        = placement(defaultStudioSize + around, minimumStudioSize + around, screen()->availableGeometry());
    studio_->setMinimumSize(place.minimum - around);
    setGeometry(place.frame.marginsRemoved(decorations()));
    if (place.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::fitMinimumToScreen()
{
    const QSize around = chrome();
    studio_->setMinimumSize(minimumStudioSize.boundedTo(screen()->availableGeometry().size() - around));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (placed_ || !windowHandle())
        return;
    // Sized and placed as it is first shown, on the screen it is shown on, unless it was given a
    // size before. The window manager's decorations are known once the window is on the screen:
    // then the minimum yields to them too, and a window that sticks out of the free area (a title
    // bar pushing the run bar under the screen's edge) is placed again, once.
    placed_ = true;
    if (!testAttribute(Qt::WA_Resized))
        placeOnScreen();
    windowHandle()->installEventFilter(this);
    // Another screen, or a panel coming or going, changes the area the minimum yields to.
    connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::followScreen);
    followScreen(windowHandle()->screen());
}

void MainWindow::followScreen(QScreen* screen)
{
    disconnect(screenConnection_);
    if (screen != nullptr)
        screenConnection_ = connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::fitMinimumToScreen);
    fitMinimumToScreen();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        fitMinimumToScreen();
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && !decorations().isNull()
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
