/*
 * Builds the machine tab from three sections in a fixed order: the connection, the controller
 * report and the machine profile. Each section is built once, with controls whose edits call the
 * store directly. refresh copies the store's connection state, latest inspection and machine
 * profile back into every control after each connection or document change. It blocks signals
 * wherever setting a control would otherwise write the value back. The report is shown only for an
 * inspection whose endpoint equals the current one, and its labels are rewritten only when that
 * inspection differs from the one last shown.
 */
#include "KestruneLaser/Panels/MachinePanel.hpp"

#include "KestruneLaser/Toolkit/IntegerField.hpp"
#include "KestruneLaser/Panels/MaterialPicker.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/PopUpPicker.hpp"
#include "KestruneLaser/Panels/ReportText.hpp"
#include "KestruneLaser/Toolkit/SelectableText.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Toolkit/TextField.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

namespace {

using laser::LaserModel;
using laser::Machine;

// Stored as the laser picker's item data, so it has to differ from every LaserModel value cast to
// int. chooseLaser and refresh both map it to "no model".
constexpr int noModel = -1; // the laser picker's "Укажите модель"

// Binds a number of the machine profile.
Binding<double> machineNumber(StudioStore& store, double Machine::*member)
{
    // The binding captures the store and a member pointer rather than a value. Each read therefore
    // sees the profile as it is now, and each write goes through updateMachine.
    return {
        [&store, member] { return store.project().machine.*member; },
        [&store, member](double value) { store.updateMachine([&](Machine& machine) { machine.*member = value; }); },
    };
}

// Sets a line edit's text from the store unless it already shows it (keeps the cursor).
void showText(QLineEdit* edit, const QString& text)
{
    // Comparing first keeps the cursor and selection when the text is already current. The blocker
    // stops textChanged from sending the store's own value back to it.
    if (edit->text() == text)
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

QLabel* plainLabel(QWidget* parent, Theme::TextRole role, bool monospaced)
{
    auto* label = new QLabel(parent);
    // Plain text makes report strings show literally, never as rich text, and word wrap keeps long
    // lines within the panel width.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(monospaced ? Theme::monospacedFont(role) : Theme::font(role));
    return label;
}

} // namespace

MachinePanel::MachinePanel(StudioStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    // Each build method assigns its member pointers, and refresh, which dereferences them all,
    // runs only after the three sections exist.
    auto* layout = PanelLayout::stack(this, Theme::Metrics::sectionSpacing);
    layout->addWidget(buildConnection());
    layout->addWidget(buildReport());
    layout->addWidget(PanelLayout::divider(this));
    layout->addWidget(buildProfile());

    // The connection and the machine profile, which is the project's.
    connect(&store_, &StudioStore::connectionChanged, this, &MachinePanel::refresh);
    connect(&store_, &StudioStore::documentChanged, this, &MachinePanel::refresh);
    refresh();
}

QWidget* MachinePanel::buildConnection()
{
    auto* section = new QWidget(this);
    auto* layout = PanelLayout::stack(section, Theme::Metrics::sectionSpacing);
    layout->addWidget(PanelLayout::headline(QStringLiteral("Подключение станка"), section));

    // Each segment carries its flag as its tag: false for USB and true for Wi‑Fi/TCP. chosen hands
    // that tag to setWireless.
    connection_ = new SegmentedControl(QStringLiteral("Подключение"), section);
    connection_->setObjectName(QStringLiteral("connection"));
    connection_->addSegment(QStringLiteral("USB"), false);
    connection_->addSegment(QStringLiteral("Wi‑Fi / TCP"), true);
    connect(connection_, &SegmentedControl::chosen, this,
        [this](const QVariant& tag) { store_.setWireless(tag.toBool()); });
    layout->addWidget(connection_);

    wirelessFields_ = new QWidget(section);
    auto* wireless = PanelLayout::stack(wirelessFields_, Theme::Metrics::sectionSpacing);
    host_ = new QLineEdit(wirelessFields_);
    host_->setObjectName(QStringLiteral("host"));
    boundToProjectText(host_);
    const QString hostTitle = QStringLiteral("Локальный IPv4, например 192.168.1.50");
    host_->setPlaceholderText(hostTitle);
    host_->setAccessibleName(hostTitle);
    host_->setToolTip(hostTitle); // the placeholder is gone once an address is typed
    // Stored as typed; the controller link checks the address when it connects.
    connect(host_, &QLineEdit::textChanged, this, [this](const QString& text) { store_.setHost(text); });
    wireless->addWidget(host_);
    // The TCP port is read from and written to the store's own connection settings, not the
    // machine profile.
    tcpPort_ = new IntegerField(QStringLiteral("TCP-порт"),
        {[this] { return store_.tcpPort(); }, [this](std::int64_t port) { store_.setTcpPort(port); }}, wirelessFields_);
    tcpPort_->setObjectName(QStringLiteral("tcpPort"));
    wireless->addWidget(tcpPort_);
    layout->addWidget(wirelessFields_);

    usbFields_ = new QWidget(section);
    auto* usb = PanelLayout::stack(usbFields_, Theme::Metrics::sectionSpacing);
    portPicker_ = new PopUpPicker;
    portPicker_->setObjectName(QStringLiteral("portPicker"));
    // Only a user's choice selects a port: the poll that refills the list must never start a reading.
    connect(portPicker_, &QComboBox::activated, this,
        [this](int index) { store_.selectUSB(portPicker_->itemData(index).toString()); });
    usb->addWidget(PanelLayout::labelledRow(QStringLiteral("Порт"), portPicker_, usbFields_));
    usbHint_ = PanelLayout::caption(
        QStringLiteral("Подключите включённый станок кабелем USB с передачей данных."), usbFields_);
    usbHint_->setObjectName(QStringLiteral("usbHint"));
    usb->addWidget(usbHint_);
    layout->addWidget(usbFields_);

    // Its label and enabled state are set in refresh, from whether an inspection exists, whether
    // an endpoint is set and whether a reading is running.
    read_ = new QPushButton(section);
    read_->setObjectName(QStringLiteral("readButton"));
    connect(read_, &QPushButton::clicked, this, [this] { store_.inspect(); });
    layout->addWidget(read_, 0, Qt::AlignLeft);

    inspectionMessage_ = PanelLayout::caption(QString(), section);
    inspectionMessage_->setObjectName(QStringLiteral("inspectionMessage"));
    layout->addWidget(inspectionMessage_);
    return section;
}

QWidget* MachinePanel::buildReport()
{
    // Hidden by refreshReport unless the store's inspection belongs to the current endpoint.
    report_ = new QWidget(this);
    report_->setObjectName(QStringLiteral("report"));
    auto* layout = PanelLayout::stack(report_, Theme::Metrics::sectionSpacing);

    version_ = plainLabel(report_, Theme::TextRole::caption, true);
    version_->setObjectName(QStringLiteral("reportVersion"));
    layout->addWidget(version_);
    state_ = new SelectableText(report_);
    state_->setObjectName(QStringLiteral("reportState"));
    state_->setFont(Theme::monospacedFont(Theme::TextRole::caption2));
    layout->addWidget(state_);
    model_ = plainLabel(report_, Theme::TextRole::caption, false);
    model_->setObjectName(QStringLiteral("reportModel"));
    layout->addWidget(model_);
    field_ = plainLabel(report_, Theme::TextRole::caption, false);
    field_->setObjectName(QStringLiteral("reportField"));
    layout->addWidget(field_);
    feed_ = plainLabel(report_, Theme::TextRole::caption, false);
    feed_->setObjectName(QStringLiteral("reportFeed"));
    layout->addWidget(feed_);
    optics_ = plainLabel(report_, Theme::TextRole::caption, false);
    optics_->setObjectName(QStringLiteral("reportOptics"));
    layout->addWidget(optics_);
    usb_ = plainLabel(report_, Theme::TextRole::caption, true);
    usb_->setObjectName(QStringLiteral("reportUSB"));
    layout->addWidget(usb_);

    parameters_ = new DisclosureGroup(QStringLiteral("Параметры GRBL"), report_);
    parameters_->setObjectName(QStringLiteral("reportParameters"));
    // The text becomes the disclosure group's content, so it folds and unfolds with the group.
    parametersText_ = new SelectableText;
    parametersText_->setObjectName(QStringLiteral("reportParametersText"));
    parametersText_->setFont(Theme::monospacedFont(Theme::TextRole::caption));
    parameters_->setContent(parametersText_);
    layout->addWidget(parameters_);

    auto* apply = new QPushButton(QStringLiteral("Подставить данные в профиль"), report_);
    apply->setObjectName(QStringLiteral("applyInspection"));
    connect(apply, &QPushButton::clicked, this, [this] { store_.applyInspection(); });
    layout->addWidget(apply, 0, Qt::AlignLeft);

    auto* approve = new QPushButton(QStringLiteral("Подтвердить устройство"), report_);
    approve->setObjectName(QStringLiteral("approveDevice"));
    // The approve button is drawn in the theme's accent colour. Its own border is removed, so the
    // focus rule adds a highlight border to keep keyboard focus visible.
    approve->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                          " border-radius: %2px; padding: 4px 12px; }"
                                          "QPushButton:focus { border: 2px solid palette(highlight); }")
                               .arg(Theme::accent().name())
                               .arg(Theme::Metrics::cornerRadius));
    connect(approve, &QPushButton::clicked, this, [this] { store_.approveDevice(); });
    layout->addWidget(approve, 0, Qt::AlignLeft);
    return report_;
}

QWidget* MachinePanel::buildProfile()
{
    auto* section = new QWidget(this);
    auto* layout = PanelLayout::stack(section, Theme::Metrics::sectionSpacing);
    layout->addWidget(PanelLayout::headline(QStringLiteral("Профиль GRBL 1.1"), section));

    laserPicker_ = new PopUpPicker;
    laserPicker_->setObjectName(QStringLiteral("laserPicker"));
    // The first item stands for no model and carries noModel; each catalogue model follows, with
    // its enum value as its data.
    laserPicker_->addItem(QStringLiteral("Укажите модель"), noModel);
    for (const LaserModel model : LaserModel::allCases)
        laserPicker_->addItem(QString::fromStdString(model.title()), static_cast<int>(model));
    // activated fires only on a user's choice, never on the setCurrentIndex that refresh performs.
    connect(laserPicker_, &QComboBox::activated, this, &MachinePanel::chooseLaser);
    layout->addWidget(PanelLayout::labelledRow(QStringLiteral("Лазер"), laserPicker_, section));

    customModel_ = new QLineEdit(section);
    customModel_->setObjectName(QStringLiteral("customModel"));
    boundToProjectText(customModel_);
    const QString customTitle = QStringLiteral("Производитель и модель");
    customModel_->setPlaceholderText(customTitle);
    customModel_->setAccessibleName(customTitle);
    customModel_->setToolTip(customTitle);
    // A binding to the optional custom model is built on each change, and the typed text is
    // written through optionalText, which turns the string into the optional the profile holds.
    connect(customModel_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const Binding<std::optional<std::string>> customModel{
            [this] { return store_.project().machine.customModel; },
            [this](std::optional<std::string> value) {
                store_.updateMachine([&](Machine& machine) { machine.customModel = std::move(value); });
            },
        };
        optionalText(customModel).set(text.toStdString());
    });
    layout->addWidget(customModel_);

    // Shows the catalogue's watts while the user has typed none; only a typed value is stored.
    opticalWatts_ = new NumberField(QStringLiteral("Оптическая мощность, Вт"),
        {
            [this] {
                // Example: with no typed watts and a catalogue model rated 10 W the field shows
                // 10. With no model, or a model without a wattage, it shows 0.
                const Machine& machine = store_.project().machine;
                if (machine.customWatts)
                    return *machine.customWatts;
                return machine.laser ? machine.laser->watts().value_or(0.0) : 0.0;
            },
            [this](double watts) { store_.setOpticalWatts(watts); },
        },
        section);
    opticalWatts_->setObjectName(QStringLiteral("opticalWatts"));
    layout->addWidget(opticalWatts_);

    // Each entry ties an object name and a title to a double member of the machine; machineNumber
    // turns that member into a binding.
    const struct {
        const char* name;
        QString title;
        double Machine::*member;
    } numbers[] = {
        {"fieldX", QStringLiteral("Поле X, мм"), &Machine::width},
        {"fieldY", QStringLiteral("Поле Y, мм"), &Machine::height},
        {"maxFeed", QStringLiteral("Предел подачи, мм/мин"), &Machine::maxFeed},
    };
    for (const auto& number : numbers) {
        auto* field = new NumberField(number.title, machineNumber(store_, number.member), section);
        field->setObjectName(QString::fromLatin1(number.name));
        numbers_.push_back(field);
        layout->addWidget(field);
    }
    layout->addWidget(PanelLayout::caption(
        QStringLiteral("Общий предел станка. Скорость обработки задаётся отдельно на каждом слое."), section));

    // The PWM range is an integer in the profile, so it gets an IntegerField that writes through
    // updateMachine.
    maxPWM_ = new IntegerField(QStringLiteral("Диапазон PWM ($30)"),
        {
            [this] { return store_.project().machine.maxPWM; },
            [this](std::int64_t pwm) { store_.updateMachine([&](Machine& machine) { machine.maxPWM = pwm; }); },
        },
        section);
    maxPWM_->setObjectName(QStringLiteral("maxPWM"));
    layout->addWidget(maxPWM_);
    layout->addWidget(PanelLayout::divider(section));

    material_ = new MaterialPicker(
        {
            [this] { return store_.project().machine.material; },
            [this](std::optional<std::string> material) {
                store_.updateMachine([&](Machine& machine) { machine.material = std::move(material); });
            },
        },
        MaterialPicker::defaultCategories(), section);
    material_->setObjectName(QStringLiteral("materialPicker"));
    layout->addWidget(material_);

    // Thickness is optional in the profile, and optionalNumber adapts that optional to the number
    // field. The field joins numbers_ so refresh re-reads it with the others.
    auto* thickness = new NumberField(QStringLiteral("Толщина, мм"),
        optionalNumber({
            [this] { return store_.project().machine.thickness; },
            [this](std::optional<double> value) {
                store_.updateMachine([&](Machine& machine) { machine.thickness = value; });
            },
        }),
        section);
    thickness->setObjectName(QStringLiteral("thickness"));
    numbers_.push_back(thickness);
    layout->addWidget(thickness);
    layout->addWidget(PanelLayout::divider(section));

    home_ = new QCheckBox(QStringLiteral("Базировать перед каждым запуском"), section);
    home_->setObjectName(QStringLiteral("home"));
    // toggled also fires on a programmatic setChecked, which is why refresh blocks this box's
    // signals before setting it.
    connect(home_, &QCheckBox::toggled, this, [this](bool on) { store_.setHome(on); });
    layout->addWidget(home_);
    layout->addWidget(PanelLayout::caption(
        QStringLiteral("Начало рабочего поля задаётся через G54 на станке. Проверка требует включённых мягких пределов."),
        section));
    return section;
}

void MachinePanel::chooseLaser(int index)
{
    // Example: the first item's data is noModel and clears the choice; any other item's data is
    // cast back to the LaserModel value it was stored from.
    const int chosen = laserPicker_->itemData(index).toInt();
    const std::optional<LaserModel> choice =
        chosen == noModel ? std::nullopt : std::optional<LaserModel>(static_cast<LaserModel::Value>(chosen));
    store_.chooseLaser(choice);
}

void MachinePanel::refresh()
{
    // Only the fields for the current connection kind are shown: the host and TCP port for
    // wireless, the port picker for USB.
    const bool wireless = store_.wireless();
    connection_->setValue(wireless);
    wirelessFields_->setVisible(wireless);
    usbFields_->setVisible(!wireless);
    showText(host_, store_.host());
    tcpPort_->refresh();
    refreshPorts();

    {
        const QSignalBlocker blocker(read_);
        // The label changes once an inspection exists. The button is enabled only with an endpoint
        // set and no reading in progress.
        read_->setText(store_.inspection() ? QStringLiteral("Прочитать повторно") : QStringLiteral("Прочитать контроллер"));
        read_->setEnabled(store_.endpoint() && !store_.inspecting());
    }
    inspectionMessage_->setText(store_.inspectionMessage());
    refreshReport();

    const Machine& machine = store_.project().machine;
    {
        const QSignalBlocker blocker(laserPicker_);
        // findData returns −1 for a value missing from the list, and setting index −1 leaves the
        // picker with no selection.
        laserPicker_->setCurrentIndex(laserPicker_->findData(machine.laser ? static_cast<int>(*machine.laser) : noModel));
    }
    // The custom name is shown only for the custom model, and the optical watts only once some
    // model is chosen.
    customModel_->setVisible(machine.laser == LaserModel::custom);
    // An absent custom model is shown as empty text.
    showText(customModel_, QString::fromStdString(machine.customModel.value_or(std::string())));
    opticalWatts_->setVisible(machine.laser.has_value());
    opticalWatts_->refresh();
    for (NumberField* field : numbers_)
        field->refresh();
    maxPWM_->refresh();
    material_->refresh();
    {
        const QSignalBlocker blocker(home_);
        home_->setChecked(store_.home());
    }
}

void MachinePanel::refreshPorts()
{
    // The list is rebuilt only when the devices changed, so an open pop-up is left alone by the
    // poll; either way nothing here selects a port or starts a reading.
    QStringList titles{QStringLiteral("Выберите USB")};
    QStringList paths{QString()};
    // Each device is titled by its product name, or by its path when it has none. Its path is the
    // item data either way.
    for (const laser::USBDevice& device : store_.ports()) {
        titles << QString::fromStdString(device.product.value_or(device.path));
        paths << QString::fromStdString(device.path);
    }
    const QSignalBlocker blocker(portPicker_);
    // Example: two devices give three items. If the count, every title and every path match what
    // the picker holds, the list is kept, so an open pop-up is not disturbed.
    bool same = portPicker_->count() == titles.size();
    for (int index = 0; same && index < titles.size(); ++index)
        same = portPicker_->itemText(index) == titles[index] && portPicker_->itemData(index).toString() == paths[index];
    if (!same) {
        portPicker_->clear();
        for (int index = 0; index < titles.size(); ++index)
            portPicker_->addItem(titles[index], paths[index]);
    }
    // A stored port that is not in the list gives index −1, so nothing is selected.
    portPicker_->setCurrentIndex(portPicker_->findData(store_.port()));
    // The port cannot be changed while the store reports a reading in progress.
    portPicker_->setEnabled(!store_.inspecting());
    // The cabling hint appears only when the store lists no devices.
    usbHint_->setVisible(store_.ports().empty());
}

void MachinePanel::refreshReport()
{
    const auto& inspection = store_.inspection();
    const auto endpoint = store_.endpoint();
    // The report is hidden when there is no inspection, no endpoint, or an inspection of a
    // different endpoint.
    const bool shown = inspection && endpoint && inspection->endpoint == *endpoint;
    // The labels are rewritten only when the inspection differs from the one last shown, so an
    // ordinary refresh leaves an unchanged report and its selectable text as they are.
    if (shown && shownReport_ != inspection)
        showReport(*inspection);
    // A report that comes back into view starts with its parameters folded, like a new one.
    if (!shown)
        parameters_->setExpanded(false);
    report_->setVisible(shown);
}

void MachinePanel::showReport(const laser::ControllerReport& report)
{
    // Remembered so that refreshReport can compare it with the store's inspection and skip an
    // unchanged report.
    shownReport_ = report;
    version_->setText(QString::fromStdString(report.version));
    state_->setText(QString::fromStdString(report.state));
    model_->setText(ReportText::model(report));
    const auto field = ReportText::field(report);
    // ReportText returns nothing for a field, feed or USB line it cannot give; each such label is
    // then emptied and hidden.
    field_->setText(field.value_or(QString()));
    field_->setVisible(field.has_value());
    const auto feed = ReportText::feed(report);
    feed_->setText(feed.value_or(QString()));
    feed_->setVisible(feed.has_value());
    optics_->setText(ReportText::optics(report));
    const auto usb = ReportText::usb(report);
    usb_->setText(usb.value_or(QString()));
    usb_->setVisible(usb.has_value());
    parametersText_->setText(ReportText::parameters(report));
}

} // namespace kestrune
