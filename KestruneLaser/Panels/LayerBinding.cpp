#include "KestruneLaser/Panels/LayerBinding.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"

#include <algorithm>

namespace kestrune {

const laser::Layer* LayerBinding::find() const
{
    const auto& layers = store_->project().layers;
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const laser::Layer& layer) { return layer.id == id_; });
    return found == layers.end() ? nullptr : &*found;
}

const laser::Layer& LayerBinding::layer() const
{
    static const laser::Layer gone;
    const laser::Layer* found = find();
    return found != nullptr ? *found : gone;
}

void LayerBinding::update(const std::function<void(laser::Layer&)>& mutate) const { store_->updateLayer(id_, mutate); }

} // namespace kestrune
