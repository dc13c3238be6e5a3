#pragma once

#include "KestruneLaser/Sheets/EngravingPreset.hpp"

#include <QWidget>

class QAction;
class QPushButton;

namespace kestrune {

class StudioStore;

// The row across the top of the window: the application's title, the import button, the two
// ready shapes, the lettering presets that open the engraving sheet, the ready frames and
// ornaments, and the "Файл" menu with the document commands. Main thread only.
class Toolbar : public QWidget {
    Q_OBJECT

public:
    explicit Toolbar(StudioStore& store, QWidget* parent = nullptr);

signals:
    // An item of the "Надписи" menu was chosen: the window opens the engraving sheet with it.
    void designRequested(kestrune::EngravingPreset::Value preset);

private:
    void updateExport();

    StudioStore& store_;
    QAction* export_ = nullptr;
};

} // namespace kestrune
