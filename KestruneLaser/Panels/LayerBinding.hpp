#pragma once

#include "KestruneLaser/Toolkit/Binding.hpp"

#include "LaserCore/Base/Uuid.hpp"
#include "LaserCore/Model/Layer.hpp"

#include <functional>

namespace kestrune {

class StudioStore;

// The inspected layer, found by its id in the store's project at each read and write, wherever
// it stands in the list by then. Writes go through the store's updateLayer and do nothing once
// the layer is gone. Main thread only.
class LayerBinding {
public:
    LayerBinding(StudioStore& store, laser::Uuid id) : store_(&store), id_(id) { }

    StudioStore& store() const { return *store_; }
    const laser::Uuid& id() const { return id_; }

    // The layer as the project holds it now; valid until the project changes. None once deleted.
    const laser::Layer* find() const;
    // The layer, or a default one once it is gone (the inspector is about to be replaced then).
    const laser::Layer& layer() const;
    void update(const std::function<void(laser::Layer&)>& mutate) const;

    // A two-way binding to one field of the layer.
    template <class Value> Binding<Value> field(Value laser::Layer::*member) const
    {
        LayerBinding self = *this;
        return {
            [self, member] { return self.layer().*member; },
            [self, member](Value value) { self.update([&](laser::Layer& layer) { layer.*member = std::move(value); }); },
        };
    }

private:
    StudioStore* store_;
    laser::Uuid id_;
};

} // namespace kestrune
