#pragma once

#include "LaserCore/Link/ControllerReport.hpp"
#include "LaserCore/Link/USBDevice.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

class DisclosureGroup;
class IntegerField;
class MaterialPicker;
class NumberField;
class SegmentedControl;
class SelectableText;
class StudioStore;

// The side panel's "Станок" tab: how the controller is reached, its reading and approval, and the
// machine profile with the test material. It never talks to the controller: it writes the store's
// connection fields and profile and calls the store's connection operations.
//
// Every refresh from the store runs with the controls' signals blocked, so showing a value never
// writes it back; the port pop-up acts only on the user's own choice. Main thread only.
class MachinePanel : public QWidget {
    Q_OBJECT

public:
    explicit MachinePanel(StudioStore& store, QWidget* parent = nullptr);

    // Shows the store's current values.
    void refresh();

private:
    QWidget* buildConnection();
    QWidget* buildReport();
    QWidget* buildProfile();
    void refreshPorts();
    void refreshReport();
    void showReport(const laser::ControllerReport& report);
    void chooseLaser(int index);

    StudioStore& store_;

    SegmentedControl* connection_ = nullptr;
    QWidget* wirelessFields_ = nullptr;
    QLineEdit* host_ = nullptr;
    IntegerField* tcpPort_ = nullptr;
    QWidget* usbFields_ = nullptr;
    QComboBox* portPicker_ = nullptr;
    QLabel* usbHint_ = nullptr;
    QPushButton* read_ = nullptr;
    QLabel* inspectionMessage_ = nullptr;

    QWidget* report_ = nullptr;
    QLabel* version_ = nullptr;
    SelectableText* state_ = nullptr;
    QLabel* model_ = nullptr;
    QLabel* field_ = nullptr;
    QLabel* feed_ = nullptr;
    QLabel* optics_ = nullptr;
    QLabel* usb_ = nullptr;
    DisclosureGroup* parameters_ = nullptr;
    SelectableText* parametersText_ = nullptr;
    std::optional<laser::ControllerReport> shownReport_;

    QComboBox* laserPicker_ = nullptr;
    QLineEdit* customModel_ = nullptr;
    NumberField* opticalWatts_ = nullptr;
    std::vector<NumberField*> numbers_;
    IntegerField* maxPWM_ = nullptr;
    MaterialPicker* material_ = nullptr;
    QCheckBox* home_ = nullptr;
};

} // namespace kestrune
