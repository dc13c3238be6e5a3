#pragma once

#include "KestruneLaser/Window/ViewState.hpp"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrune {

class ElidedLabel;
class StudioStore;

// The bar along the bottom of the window: the store's status and notice lines, the buttons that
// start a frame trace, a dry run or a laser job (or, while a controller session runs, only
// "Стоп"), and the job's progress. It is never disabled, so the stop button stays usable while
// the rest of the window is. Main thread only.
class RunBar : public QWidget {
    Q_OBJECT

public:
    explicit RunBar(StudioStore& store, QWidget* parent = nullptr);

    // Whether the three run buttons may be pressed: an approved endpoint and a plan with moves.
    static bool runnable(const StudioStore& store);

signals:
    // The connection button asks for the machine tab, the motion button for the motion tab.
    void tabRequested(SideTab tab);

private:
    void refresh();

    StudioStore& store_;
    ElidedLabel* status_;
    ElidedLabel* notice_;
    QPushButton* stop_;
    QPushButton* connection_;
    QPushButton* motion_;
    QPushButton* frame_;
    QPushButton* dry_;
    QPushButton* laser_;
    QProgressBar* progress_;
    QLabel* progressLine_;
};

} // namespace kestrune
