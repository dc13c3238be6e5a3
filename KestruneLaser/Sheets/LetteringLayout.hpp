#pragma once

#include "KestruneLaser/Sheets/EngravingPreset.hpp"

#include "LaserCore/Artwork/DesignShape.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Lettering.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// Turns the engraving sheet's values into the layers of a design: the text, a small ornament and
// the product mark, laid out as one centred column inside an optional frame. Positions are the
// lower-left corners of the layers in millimetres, y up. Main thread or any other: no state.
struct LetteringLayout {
    // What the sheet holds when the user presses its save button.
    struct Draft {
        EngravingPreset preset = EngravingPreset::inscription;
        laser::Lettering lettering;
        std::optional<laser::DesignShape> frame;
        std::optional<laser::DesignShape> ornament;
        bool includeMark = false;
        std::string code;
        std::string productURL;

        bool operator==(const Draft&) const = default;
    };

    // mm
    static constexpr double columnMargin = 12; // added to the widest layer
    static constexpr double minColumnWidth = 42;
    static constexpr double columnLeft = 5;
    static constexpr double columnBottom = 10;
    static constexpr double layerGap = 2;
    static constexpr double frameBottom = 5; // ordinary frames stand at (5, 5)
    static constexpr double frameTopMargin = 1; // ordinary frame height over the column's top
    static constexpr double shieldExtraWidth = 16;
    static constexpr double shieldExtraHeight = 20;
    static constexpr double shieldShift = 3; // the column moves right inside the shield

    // The text layer (unless a reverse side has a blank text), the ornament and the mark layers,
    // laid out by arranged(). Throws the lettering generator's or the product mark's LaserError.
    static std::vector<laser::Layer> compose(const Draft& draft);

    // The layers as a column, the first on top, each layer 2 mm above the next, centred on one
    // vertical line; the frame, sized around the column, is appended last. A single layer
    // without a frame keeps the position its generator gave it.
    static std::vector<laser::Layer> arranged(std::vector<laser::Layer> layers, std::optional<laser::DesignShape> frame);
};

} // namespace kestrune
