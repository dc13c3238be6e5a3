#pragma once

#include "KestruneLaser/Window/ViewState.hpp"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrune {

class ElidedLabel;
class StudioStore;

// The bar along the bottom of the window: the store's status and notice lines, the buttons that
// start a frame trace, a dry run or a laser job (or, while a controller session runs, only
// "Стоп"), and the job's progress. It is never disabled, so the stop button stays usable while
// the rest of the window is. A hidden button is also disabled, so assistive technology can
// neither see it as usable nor press it. Main thread only.
class RunBar : public QWidget {
    Q_OBJECT

public:
    explicit RunBar(StudioStore& store, QWidget* parent = nullptr);

    // How long the run buttons stay disabled after a controller session has ended: they appear
    // where "Стоп" stood, and the second click of a double-click on it must not start a job.
    static constexpr int quietMilliseconds = 1000;

signals:
    // The connection button asks for the machine tab, the motion button for the motion tab.
    void tabRequested(SideTab tab);

private:
    void refresh();

    StudioStore& store_;
    bool wasBusy_ = false;
    QTimer* quiet_; // running while the run buttons keep still after a session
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
