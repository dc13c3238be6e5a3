#pragma once

#include "KestruneLaser/Window/BedPaths.hpp"
#include "KestruneLaser/Window/BedScene.hpp"

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

class QPainter;

namespace kestrune {

// Paints the bed canvas's scenes, keeping what a pass drew as images at the device's pixels for
// the next: the backdrop (background, grid and layers), the rapids, the bands and the done path.
// A pass draws only what changed: the polylines the paths gained since the last pass (the
// simulation's steps, a run's progress), or everything again when the view, the layers or the
// paths start over. Then it lays the images on in the drawing order, with the head, the bed's
// frame and the origin marker drawn anew each time. So it holds at most four images of the
// canvas's size in device pixels, and only those the last pass drew: the images of paths a pass
// does not draw (another mode, no plan) go, and a pass at another size replaces all it draws.
// Main thread only.
class BedPicture {
public:
    // Paints onto a canvas of the scene's size whose device pixel is the scene's.
    void paint(QPainter& painter, const BedScene::Scene& scene);
    // The bytes of the images kept for the next pass.
    qsizetype heldBytes() const;

private:
    // What the backdrop image shows; a pass whose scene differs in any of it draws it again.
    struct Backdrop {
        PreviewMode mode = PreviewMode::artwork;
        QSizeF size;
        double pixel = 1;
        std::optional<QRectF> background;
        bool clipToBed = false;
        QRectF bedRect;
        QPainterPath grid;
        std::vector<BedScene::LayerItem> layers;
        bool operator==(const Backdrop& other) const;
    };

    // One image of paths drawn in a colour, and how far each of its paths is drawn.
    struct Stroked {
        QImage image;
        std::uint64_t identity = 0; // the BedPaths drawn, 0 for none
        QRgb colour = 0;
        std::array<BedPaths::Mark, BedPaths::pathCount> marks{};
        bool blank = true;
    };

    // Brings the image of the `drawn` paths, in that order, up to date with `paths`, drawing what
    // they added with draw(painter, path, polylines), and lays it on, then the lines that are
    // still filling their chunks and the polylines the paths may still continue.
    template <typename Draw>
    static void layOn(QPainter& painter, Stroked& stroked, const BedScene::Scene& scene, const BedPaths* paths,
        std::initializer_list<BedPaths::Path> drawn, QRgb colour, const Draw& draw);

    Backdrop backdrop_;
    QImage backdropImage_;
    Stroked rapids_;
    Stroked bands_;
    Stroked done_;
};

} // namespace kestrune
