#pragma once

#include "KestruneLaser/Store/EngravingPreview.hpp"
#include "KestruneLaser/Window/BedPaths.hpp"
#include "KestruneLaser/Window/PreviewMode.hpp"
#include "KestruneLaser/Window/Viewport.hpp"

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Plan/Plan.hpp"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

class StudioStore;

// What the bed canvas draws, as data: worked out from the store's fields and the main window's
// mode, simulation fraction and original-image switch on every pass, then painted by Bed.
// Pure apart from the grey-image cache and the reusable paths. Main thread only.
class BedScene {
public:
    // Everything a pass reads. The pointers are the store's own values, valid during the pass.
    struct Input {
        PreviewMode mode = PreviewMode::artwork;
        double fraction = 1; // 0…1, the toolpath simulation's position
        bool showOriginal = false;
        QSizeF size; // canvas, points
        double pixel = 1; // device pixel, points
        const laser::Project* project = nullptr;
        std::optional<laser::Uuid> selected;
        std::shared_ptr<const laser::Plan> plan;
        std::shared_ptr<const laser::Plan> positionedPlan;
        std::int64_t finishedMoves = 0;
        bool powered = false;
        bool busy = false;
        const EngravingPreviewResult* engravingPreview = nullptr;
    };

    enum class Overlay {
        none,
        importPrompt, // the project has no layers
        planMessage, // toolpath mode without a plan to draw
        chooseLayer, // artwork mode without a selected layer
    };

    struct LayerItem {
        laser::Uuid id;
        QRectF rect; // canvas
        bool focused = false; // drawn alone, close up
        bool selected = false; // framed with the dashed selection frame
        QImage image; // stretched over rect; null for none
        bool smooth = true; // false for the engraving preview: each predicted pixel stays a square
        QPainterPath outline; // even-odd
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
        double strokeWidth = 1;
    };

    struct Scene {
        PreviewMode mode = PreviewMode::artwork;
        Viewport viewport;
        QSizeF bedSize; // mm
        QRectF bedRect; // canvas
        std::optional<QRectF> background; // filled in sRGB white 0.95
        bool clipToBed = false; // the grid, the layers and the done path
        QPainterPath grid;
        std::vector<LayerItem> layers;
        double pixel = 1; // device pixel, points
        const BedPaths* paths = nullptr; // the bands and rapids, drawn when set
        const BedPaths* done = nullptr; // the done path over them, drawn when set
        bool toolpathStyles = false; // rapids, bands and head are drawn
        std::optional<QPointF> head;
        bool poweredDone = false; // done path in green, else blue
        bool bedFrame = false;
        std::optional<QPointF> origin; // canvas point of the G54 marker
        Overlay overlay = Overlay::none;
    };

    static constexpr double maximumLayerPosition = 1'000'000; // mm, in magnitude
    static constexpr double hitMargin = 4; // points around a layer that still pick it
    static constexpr double defaultBedSide = 100; // mm, for a machine side outside 1…5000 mm

    // What a pass keeps for the next: the paths, which the simulation and a run's progress only
    // extend, and the bounds of the last plan drawn (a walk over every move). It holds one set of
    // paths of each kind and only for a plan the store still holds: a pass lets go of the paths and
    // bounds of a plan that an edit or another project replaced, and of the images of rasters gone
    // with it; forgetOutdated() does the same between passes.
    struct Cache {
        BedPaths paths;
        BedPaths done;
        std::shared_ptr<const laser::Plan> boundsPlan;
        std::optional<laser::Plan::Bounds> bounds;

        const std::optional<laser::Plan::Bounds>& boundsOf(const std::shared_ptr<const laser::Plan>& plan);
        void forgetOutdated(const Input& input);
    };

    static Input input(const StudioStore& store, PreviewMode mode, double fraction, bool showOriginal, QSizeF size,
        double pixel);
    static Scene build(const Input& input, Cache& cache);
    static Overlay overlay(const Input& input);

    // The machine's bed (mm); a side outside 1…5000 mm is 100 mm.
    static QSizeF bedSize(const laser::Machine& machine);
    // Grid spacing (mm): 10 up to 500 mm, 20 up to 1000 mm, …
    static double gridStep(QSizeF bed);
    static QPainterPath grid(QSizeF bed, const Viewport& viewport);
    // Size and position that can be drawn and picked.
    static bool drawable(const laser::Layer& layer);
    // The layer under a canvas point, enabled and drawable only: the selected layer where its box
    // holds the point, so a press on it drags it even under others; else the last drawn first,
    // each picked within hitMargin of its box.
    static std::optional<laser::Uuid> hit(const laser::Project& project, const Viewport& viewport, QPointF location,
        const std::optional<laser::Uuid>& selected = std::nullopt);
    // The visible move count of the toolpath simulation.
    static std::int64_t visibleMoves(std::int64_t moves, const Input& input);

private:
    static LayerItem layerItem(const laser::Layer& layer, const Input& input, const Viewport& viewport, bool focused);
};

} // namespace kestrune
