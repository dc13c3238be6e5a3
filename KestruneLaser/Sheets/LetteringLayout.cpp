/*
 * compose lists the layers top to bottom (text, ornament, mark layers) and arranged stacks them
 * from the last one upwards into one centred column, then appends the frame sized around it.
 * Example: one text layer 50 mm wide and 8 mm high without a frame passes through unchanged; with
 * a frame the column is 62 mm wide.
 */
#include "KestruneLaser/Sheets/LetteringLayout.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/ProductMark.hpp"
#include "LaserCore/Base/Text.hpp"

#include <algorithm>
#include <utility>

namespace kestrune {

std::vector<laser::Layer> LetteringLayout::compose(const Draft& draft)
{
    // The reverse preset always adds the product mark and drops a blank text; every other preset
    // adds the text layer even when blank, so the generator's error reaches the caller.
    const bool reverse = draft.preset == EngravingPreset::reverse;
    std::vector<laser::Layer> layers;
    // Only the back of a product may go without text; the generator reports an empty text itself.
    if (!laser::trimmed(draft.lettering.body).empty() || !reverse)
        layers.push_back(laser::Artwork::text(draft.lettering));
    if (draft.ornament)
        layers.push_back(draft.ornament->layer());
    if (reverse || draft.includeMark)
        for (laser::Layer& mark : laser::ProductMark::layers(draft.code, draft.productURL))
            layers.push_back(std::move(mark));
    return arranged(std::move(layers), draft.frame);
}

std::vector<laser::Layer> LetteringLayout::arranged(std::vector<laser::Layer> layers,
    std::optional<laser::DesignShape> frame)
{
    if (layers.size() < 2 && !frame)
        return layers;

    // A frame with no layers still gets a column of minColumnWidth; otherwise the widest layer
    // plus columnMargin, e.g. 50 → 62, while 20 → 32 is raised to 42.
    double widest = minColumnWidth;
    if (!layers.empty()) {
        widest = 0;
        for (const laser::Layer& layer : layers)
            widest = std::max(widest, layer.width);
    }
    const double width = std::max(widest + columnMargin, minColumnWidth);

    double y = columnBottom;
    // Going from the last layer up puts it at y = 10 and each earlier one above: heights 6 then 8
    // place the last at 10 and the first at 18, leaving y = 26, which includes one trailing 2 mm
    // gap.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        layer->position = {(width - layer->width) * 0.5 + columnLeft, y};
        y += layer->height + layerGap;
    }
    if (!frame)
        return layers;

    laser::Layer border = frame->layer();
    // A shield sits at the origin, 16 mm wider and 20 mm taller than the column's running y, with
    // the column moved 3 mm right; other frames stand at (5, 5) with height y + 1.
    if (*frame == laser::DesignShape::shield) {
        border.width = width + shieldExtraWidth;
        border.height = y + shieldExtraHeight;
        border.position = {0, 0};
        for (laser::Layer& layer : layers)
            layer.position.x += shieldShift;
    } else {
        border.width = width;
        border.height = y + frameTopMargin;
        border.position = {columnLeft, frameBottom};
    }
    layers.push_back(std::move(border));
    return layers;
}

} // namespace kestrune
