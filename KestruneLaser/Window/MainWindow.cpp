#include "KestruneLaser/Window/MainWindow.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Window/Studio.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace kestrune {

MainWindow::MainWindow(StudioStore& store, bool detectHardware, QWidget* parent)
    : QMainWindow(parent)
    , store_(store)
{
    setWindowTitle(QStringLiteral("Kestrune Laser"));
    setObjectName(QStringLiteral("laser"));
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);
    studio_ = new Studio(store, detectHardware, this);
    setCentralWidget(studio_);
    buildMenus();
    connect(&store_, &StudioStore::runChanged, this, &MainWindow::updateActions);
    updateActions();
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
