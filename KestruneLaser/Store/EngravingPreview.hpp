#pragma once

#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Model/Raster.hpp"

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrune {

// The input of the engraving preview of one layer, and the identity of the window's preview task.
struct EngravingPreviewRequest {
    laser::Layer layer;
    laser::Machine machine;
    bool operator==(const EngravingPreviewRequest&) const = default;
};

// One preview's outcome; a view uses it only while its request equals the store's current one.
struct EngravingPreviewResult {
    EngravingPreviewRequest request;
    std::optional<laser::Raster> raster; // the predicted burn; none on failure
    std::uint8_t shade = 255; // relative engraving shade, 0 black … 255 white; 255 on failure
    std::optional<double> seconds; // the layer's estimated job time; none on failure
    std::optional<QString> error; // the failure's message
    bool operator==(const EngravingPreviewResult&) const = default;
};

} // namespace kestrune
