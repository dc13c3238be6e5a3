#pragma once

#include "KestruneLaser/Panels/LayerBinding.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"


#include <QWidget>


class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class EngravingThumbnail;
class NumberField;
class ReliefForm;

// The layer inspector's part for a layer with a raster: tone settings, the shaded relief with its
// depth map, the mask from a file or by automatic background removal, and a thumbnail of the
// predicted burn. Main thread only; the background removal alone runs on a worker thread.
class RasterSection : public QWidget {
    Q_OBJECT

public:
    explicit RasterSection(LayerBinding layer, QWidget* parent = nullptr);

    void refresh();

    // An automatic background removal started here is still running.
    bool segmenting() const { return segmenting_; }

    // Starts the store's background removal of the layer's raster and returns at once; the
    // button reads "Выделяю…" until the result has arrived.
    void autoMask();

signals:
    // "Векторизовать изображение…": the inspector opens the tracing sheet.
    void traceRequested();

private:
    void replaceImage(StudioStore::LayerImage which);
    void finishSegmenting();

    LayerBinding layer_;
    bool segmenting_ = false;

    NumberField* brightness_;
    NumberField* contrast_;
    NumberField* threshold_;
    QCheckBox* invert_;
    QCheckBox* relief_;
    QWidget* reliefPart_;
    QVBoxLayout* reliefLayout_;
    ReliefForm* reliefForm_ = nullptr;
    QPushButton* depth_;
    QPushButton* removeDepth_;
    QPushButton* removeBackground_;
    QPushButton* resetMask_;
    EngravingThumbnail* thumbnail_;
    QLabel* thumbnailCaption_;
};

} // namespace kestrune
