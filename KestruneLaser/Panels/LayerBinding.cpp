/*
 * Resolves the bound layer by its id in the store's project on every call, so reads and writes
 * follow the layer wherever it now sits.
 */
#include "KestruneLaser/Panels/LayerBinding.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"

#include <algorithm>

namespace kestrune {

const laser::Layer* LayerBinding::find() const
{
    return store_->project().find(id_);
}

const laser::Layer& LayerBinding::layer() const
{
    // A shared default layer stands in for a deleted one, so callers always get a reference.
    static const laser::Layer gone;
    const laser::Layer* found = find();
    return found != nullptr ? *found : gone;
}

void LayerBinding::update(const std::function<void(laser::Layer&)>& mutate) const { store_->updateLayer(id_, mutate); }

} // namespace kestrune
