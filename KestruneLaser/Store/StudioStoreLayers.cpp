// The commands on single layers: the layer list's move, duplicate and remove, the canvas's
// drag, and the inspector's image replacement, background removal and applied recommendation.
// Main thread; the background removal alone computes in the background.
#include "KestruneLaser/Store/BackgroundWork.hpp"
#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Artwork/ImageDecoder.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/Relief.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestrune {

namespace {

const QString maskDoneNotice = QStringLiteral("Маска выделена. Проверьте границы на холсте.");

// What a background removal starts from: its layer, the raster it segments and the mask it
// replaces. It is still current while that layer holds that mask; a raster replaced meanwhile
// does not stop the mask from landing.
struct MaskSource {
    laser::Uuid id;
    laser::Raster raster;
    std::optional<laser::Raster> mask;

    bool operator==(const laser::Layer* layer) const { return layer != nullptr && layer->id == id && layer->mask == mask; }
};

} // namespace

void StudioStore::swapSelected(std::ptrdiff_t offset)
{
    const auto index = selectedIndex();
    if (!index)
        return;
    const auto other = static_cast<std::ptrdiff_t>(*index) + offset;
    auto& layers = document_.project.layers;
    if (other < 0 || other >= static_cast<std::ptrdiff_t>(layers.size()))
        return;
    // The selection follows the layer, as it names the layer's id.
    ChangeBatch batch(*this);
    std::swap(layers[*index], layers[static_cast<std::size_t>(other)]);
    touch(document_.project);
}

void StudioStore::moveSelectedUp()
{
    swapSelected(-1);
}

void StudioStore::moveSelectedDown()
{
    swapSelected(1);
}

void StudioStore::duplicateSelected()
{
    const auto index = selectedIndex();
    if (!index)
        return;
    laser::Layer copy = document_.project.layers[*index];
    // A product mark names one product; a copy would mark a second one with the same code.
    if (copy.identificationCode) {
        tellNotice(NoticeTopic::duplicate, QStringLiteral("Для другого изделия вставьте его собственный код."));
        return;
    }
    endNotice(NoticeTopic::duplicate);
    copy.id = laser::Uuid::random();
    copy.name += " · копия";
    add(std::move(copy));
}

void StudioStore::removeSelected()
{
    const auto index = selectedIndex();
    if (!index)
        return;
    // One change for both, so the window never sees the selection of a layer that is gone.
    ChangeBatch batch(*this);
    auto& layers = document_.project.layers;
    layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(*index));
    touch(document_.project);
    std::optional<laser::Uuid> first;
    if (!layers.empty())
        first = layers.front().id;
    assign(document_.selected, std::move(first));
}

void StudioStore::dragLayer(const laser::Uuid& id, laser::Point origin, laser::Point offset, QSizeF bed)
{
    const auto place = [](double value, double limit) {
        value = std::max(std::min(value, limit), 0.0);
        return std::round(value * 100) / 100; // halves away from zero
    };
    updateLayer(id, [&](laser::Layer& layer) {
        if (!std::isfinite(layer.width) || !std::isfinite(layer.height))
            return;
        layer.position = {place(origin.x + offset.x, bed.width() - layer.width),
            place(origin.y + offset.y, bed.height() - layer.height)};
    });
}

void StudioStore::replaceImage(const laser::Uuid& layerId, LayerImage which)
{
    // The caller may be gone when the panel returns, and its id with it.
    const laser::Uuid id = layerId;
    if (refusedDuringImport() || !prompts_)
        return;
    decoder_->prepare();
    const auto path = prompts_->openFile(Prompts::FileKind::image);
    if (!path || path->empty() || refusedDuringImport())
        return;
    startImport({which == LayerImage::depth ? ImportRequest::Kind::depth : ImportRequest::Kind::mask, *path, id});
}

void StudioStore::removeBackground(const laser::Uuid& id, std::function<void()> finished)
{
    const laser::Layer* layer = document_.project.find(id);
    if (layer == nullptr || !layer->raster) {
        if (finished)
            finished();
        return;
    }
    // Not stopped by anyone but the store going: it finishes even when the inspector that asked
    // is gone, and its mask still goes to its own layer, unless that layer is gone or holds
    // another mask by then (one read from a file, reset, or another removal's): the later choice
    // wins. The cut answers a stop only between its iterations, the first of which may take
    // seconds on a noisy photograph, so it runs where quitting does not wait for it.
    work_->startOnOwnThread(
        std::stop_token(), std::make_shared<const MaskSource>(MaskSource{id, *layer->raster, layer->mask}),
        [this, id] { return document_.project.find(id); },
        [](const MaskSource& source, std::stop_token stop) { return laser::Relief::foregroundMask(source.raster, stop); },
        [this](const MaskSource& source, JobOutcome<laser::Raster> outcome) {
            if (!outcome.value) {
                setNotice(outcome.error);
                return;
            }
            // Dropped without a word while a session runs.
            if (runState_.busy)
                return;
            ChangeBatch batch(*this);
            updateLayer(source.id, [&](laser::Layer& edited) { edited.mask = std::move(*outcome.value); });
            setNotice(maskDoneNotice);
        },
        [finished = std::move(finished)](JobEnd) {
            if (finished)
                finished();
        });
}

void StudioStore::applyRecommendation(const laser::Uuid& id, laser::Calibration test)
{
    // Three edits, as the user would make them by hand: power, feed, passes. Nothing else changes.
    // `test` is a copy: a view holding the original may refresh between the edits.
    updateLayer(id, [&](laser::Layer& layer) { layer.power = test.power; });
    updateLayer(id, [&](laser::Layer& layer) { layer.feed = test.feed; });
    updateLayer(id, [&](laser::Layer& layer) { layer.passes = test.passes; });
}

} // namespace kestrune
