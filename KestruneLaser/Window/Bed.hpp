#pragma once

#include "KestruneLaser/Window/BedPicture.hpp"
#include "KestruneLaser/Window/BedScene.hpp"
#include "KestruneLaser/Window/ViewState.hpp"

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Model/Point.hpp"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kestrune {

class MessageLabel;
class StudioStore;

// The bed canvas in the middle of the main window. It reads the store on every pass and three
// fields of the window's view state (the mode, the simulation fraction and the original-image
// switch); it writes back only the selection and a dragged layer's position (workspace mode),
// and its import prompt calls the store's import command. Main thread only.
class Bed : public QWidget {
    Q_OBJECT

public:
    static constexpr int runRepaintMilliseconds = 66;

    // The view state outlives the canvas.
    Bed(StudioStore& store, const ViewState& view, QWidget* parent = nullptr);

    // The scene of the current state at the widget's size.
    BedScene::Scene scene();
    BedScene::Overlay overlay() const { return overlay_; }
    // What the canvas keeps between passes.
    const BedScene::Cache& cache() const { return cache_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    // Repaints now, or while a controller session runs at most every runRepaintMilliseconds, so
    // its progress posts never queue paints in front of the stop button.
    void repaintSoon();
    void drag(QPointF location);
    BedScene::Input input() const;

    StudioStore& store_;
    const ViewState& view_;
    BedScene::Cache cache_;
    BedPicture picture_;
    BedScene::Overlay overlay_ = BedScene::Overlay::none;
    QTimer runRepaint_;
    QElapsedTimer lastPaint_;

    std::optional<QPointF> dragStart_; // canvas point where the drag began
    std::optional<laser::Point> dragOrigin_;
    std::optional<laser::Uuid> dragID_;

    QWidget* importPrompt_;
    MessageLabel* planMessage_;
    QLabel* chooseLayer_;
};

} // namespace kestrune
