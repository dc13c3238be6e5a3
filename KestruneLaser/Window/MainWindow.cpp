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
    // The sizes are the studio's: the menu bar, when the desktop leaves it in the window, comes
    // on top of them. The window opens in the middle of its screen.
    const QSize chrome = layout()->totalMinimumSize() - minimumStudioSize;
    setGeometry(placed(defaultStudioSize + chrome, screen()->availableGeometry()));
    connect(&store_, &StudioStore::runChanged, this, &MainWindow::updateActions);
    // An import or an open holds the main thread, a heavy one for seconds: the platform's wait
    // cursor shows the window is busy, not hung.
    connect(&store_, &StudioStore::mainThreadWork, this, [](bool started) {
        if (started)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
    updateActions();
}

QRect MainWindow::placed(QSize size, const QRect& area)
{
    QRect frame = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area);
    frame.moveTo(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
    return frame;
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
    // Quitting asks the same questions as closing the window: not during a session, not over
    // unsaved changes.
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
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Quitting in the middle of a controller session would leave the machine in an unknown
    // state: the user stops it first and waits for the session to end.
    if (store_.busy()) {
        store_.setNotice(QStringLiteral("Остановите сеанс станка и дождитесь завершения связи перед выходом."));
        event->ignore();
        return;
    }
    if (store_.canReplaceProject())
        event->accept();
    else
        event->ignore();
}

} // namespace kestrune
