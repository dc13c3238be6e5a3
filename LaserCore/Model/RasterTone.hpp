#pragma once

#include "LaserCore/Model/Layer.hpp"

#include <algorithm>

namespace laser {

// How a layer's brightness, contrast and inversion turn a grey level into the tone its raster
// operation sees. Shared by everything that decides what a raster burns, so they cannot drift apart.
struct RasterTone {
    // grey and the result are levels 0…255 (0 black, burns; 255 white). Contrast scales around
    // mid-grey 127.5; a tone below 0 or not a number counts as 0, one above 255 as 255; inversion
    // comes last.
    static double of(double grey, const Layer& layer)
    {
        double tone = (grey - 127.5) * layer.contrast + 127.5 + layer.brightness;
        tone = tone >= 0 ? std::min(tone, 255.0) : 0.0;
        return layer.invert ? 255 - tone : tone;
    }
};

} // namespace laser
