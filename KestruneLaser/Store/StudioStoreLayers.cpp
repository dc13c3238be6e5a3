// The commands on single layers: the layer list's move, duplicate and remove, and the
// inspector's image replacement, background removal and applied recommendation. Main thread;
// the background removal alone computes on the store's pool.
#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/Relief.hpp"

#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <variant>

namespace kestrune {

namespace {

const QString maskDoneNotice = QStringLiteral("Маска выделена. Проверьте границы на холсте.");

} // namespace

void StudioStore::swapSelected(std::ptrdiff_t offset)
{
    const auto index = selectedIndex();
    if (!index)
        return;
    const auto other = static_cast<std::ptrdiff_t>(*index) + offset;
    auto& layers = project_.layers;
    if (other < 0 || other >= static_cast<std::ptrdiff_t>(layers.size()))
        return;
    // The selection follows the layer, as it names the layer's id.
    ChangeBatch batch(*this);
    std::swap(layers[*index], layers[static_cast<std::size_t>(other)]);
    markDirty(Field::project);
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
    laser::Layer copy = project_.layers[*index];
    // A product mark names one product; a copy would mark a second one with the same code.
    if (copy.identificationCode) {
        setNotice(QStringLiteral("Для другого изделия вставьте его собственный код."));
        return;
    }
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
    auto& layers = project_.layers;
    layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(*index));
    markDirty(Field::project);
    std::optional<laser::Uuid> first;
    if (!layers.empty())
        first = layers.front().id;
    assign(selected_, std::move(first), Field::selected);
}

void StudioStore::replaceImage(const laser::Uuid& layerId, LayerImage which)
{
    // The caller may be gone when the panel returns, and its id with it.
    const laser::Uuid id = layerId;
    if (!prompts_)
        return;
    const auto path = prompts_->openFile(Prompts::FileKind::image);
    if (!path || path->empty())
        return;
    std::optional<laser::Raster> raster;
    try {
        // Only the grey pixels count: a transparent area of the file reads as white.
        raster = laser::Artwork::image(*path).raster;
    } catch (...) {
        setNotice(errorMessage(std::current_exception()));
        return;
    }
    updateLayer(id, [&](laser::Layer& layer) { (which == LayerImage::depth ? layer.depth : layer.mask) = raster; });
}

void StudioStore::removeBackground(const laser::Uuid& id, std::function<void()> finished)
{
    const laser::Layer* layer = project_.find(id);
    if (layer == nullptr || !layer->raster) {
        if (finished)
            finished();
        return;
    }
    // Not cancellable: it finishes even when the inspector that asked is gone, and its mask still
    // goes to its own layer. The store waits for it when it goes.
    pool_->start([this, source = *layer->raster, id, finished = std::move(finished)]() mutable {
        std::variant<laser::Raster, QString> outcome;
        try {
            outcome = laser::Relief::foregroundMask(source);
        } catch (...) {
            outcome = errorMessage(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, id, outcome = std::move(outcome), finished = std::move(finished)]() mutable {
                if (finished)
                    finished();
                if (const QString* failure = std::get_if<QString>(&outcome)) {
                    setNotice(*failure);
                    return;
                }
                // Dropped without a word while a session runs or once the layer is gone.
                if (busy_ || !project_.find(id))
                    return;
                ChangeBatch batch(*this);
                updateLayer(id, [&](laser::Layer& edited) { edited.mask = std::move(std::get<laser::Raster>(outcome)); });
                setNotice(maskDoneNotice);
            },
            Qt::QueuedConnection);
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
