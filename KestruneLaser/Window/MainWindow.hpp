#pragma once

#include <QMainWindow>

class QAction;
class QCloseEvent;

namespace kestrune {

class Studio;
class StudioStore;

// The one window of the application: the studio view, the File menu's document commands, the
// "Станок" menu with the stop command, and the guard that keeps the application open while a
// controller session runs or unsaved changes are unanswered. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Of the studio's content, under the menu bar.
    static constexpr QSize defaultStudioSize{1320, 800};
    static constexpr QSize minimumStudioSize{1040, 660};

    // The store outlives the window. detectHardware starts the store's USB port watch.
    explicit MainWindow(StudioStore& store, bool detectHardware = true, QWidget* parent = nullptr);

    Studio& studio() const { return *studio_; }

    // Where a window of this size opens on a screen's free area: in its middle, and in its
    // top-left corner when it does not fit, so the title bar stays within reach.
    static QRect placed(QSize size, const QRect& area);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void updateActions();

    StudioStore& store_;
    Studio* studio_ = nullptr;
    QList<QAction*> documentActions_;
    QAction* stopAction_ = nullptr;
};

} // namespace kestrune
