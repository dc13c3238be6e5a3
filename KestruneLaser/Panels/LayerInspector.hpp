#pragma once

#include "LaserCore/Base/Uuid.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace kestrune {

class LaserSettingsForm;
class NumberField;
class PowerBlock;
class RasterSection;
class StudioStore;

// The side panel's "Слой" tab for the layer selected when it is built: name, size and position,
// laser settings, the raster and relief section for a raster layer, and the power recommendation.
// Every edit goes at once to that layer, found by its id, through the store.
//
// The window builds a new inspector whenever the selected layer's id changes and never on an
// ordinary edit, so typing and focus survive the store's refreshes. Main thread only.
class LayerInspector : public QWidget {
    Q_OBJECT

public:
    explicit LayerInspector(StudioStore& store, QWidget* parent = nullptr);

    // The id of the inspected layer: the selection when the inspector was built.
    const std::optional<laser::Uuid>& layerID() const { return id_; }

    void refresh();

signals:
    // "Изменить текст и шрифт…": edit the lettering of the layer with this id.
    void editLetteringRequested(const laser::Uuid& id);
    // "Векторизовать изображение…": trace the raster of the layer with this id.
    void traceRequested(const laser::Uuid& id);

private:
    StudioStore& store_;
    std::optional<laser::Uuid> id_;
    QLineEdit* name_ = nullptr;
    QPushButton* editText_ = nullptr;
    std::vector<NumberField*> numbers_;
    LaserSettingsForm* laserSettings_ = nullptr;
    RasterSection* raster_ = nullptr;
    PowerBlock* power_ = nullptr;
};

} // namespace kestrune
