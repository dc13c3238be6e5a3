#pragma once

#include <QMainWindow>

class QAction;
class QCloseEvent;
class QScreen;
class QShowEvent;

namespace kestrune {

class Studio;
class StudioStore;

// The one window of the application: the studio view, the File menu's document commands, the
// "Станок" menu with the stop command, and the guard that keeps the application open while a
// controller session runs or unsaved changes are unanswered. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Of the studio's content, under the menu bar. On a screen whose free area is smaller, the
    // minimum yields to it.
    static constexpr QSize defaultStudioSize{1320, 800};
    static constexpr QSize minimumStudioSize{1040, 660};

    // The store outlives the window. detectHardware starts the store's USB port watch.
    explicit MainWindow(StudioStore& store, bool detectHardware = true, QWidget* parent = nullptr);

    Studio& studio() const { return *studio_; }

    // How the window opens on a screen's free area (its available geometry, without panels).
    struct Placement {
        QRect frame; // the window with its decorations; when maximised, where it goes back to
        QSize minimum; // the frame's minimum on this area
        bool maximised = false;
        bool operator==(const Placement&) const = default;
    };
    // The preferred frame size, made smaller where the area is smaller but never below the
    // minimum, in the middle of the area. When even the minimum does not fit, the minimum yields
    // to the area, so the window is never larger than the screen, and the window opens maximised
    // (its normal frame at that minimum, in the middle of the area).
    static Placement placement(QSize preferred, QSize minimum, const QRect& area);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window manager's frame, once the window is on the screen; none before.
    QMargins decorations() const;
    // What the window adds to the studio: the menu bar, when the desktop leaves it in the window,
    // and the decorations as far as they are known.
    QSize chrome() const;
    // Sizes and places the window on its screen.
    void placeOnScreen();
    // The studio's minimum, yielding to a screen whose free area is smaller.
    void fitMinimumToScreen();
    void followScreen(QScreen* screen);
    void buildMenus();
    void updateActions();

    StudioStore& store_;
    Studio* studio_ = nullptr;
    QList<QAction*> documentActions_;
    QAction* stopAction_ = nullptr;
    QAction* cancelImportAction_ = nullptr; // enabled while an image import runs
    bool placed_ = false;
    QMetaObject::Connection screenConnection_;
};

} // namespace kestrune
