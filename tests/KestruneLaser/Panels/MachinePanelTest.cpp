/*
 * Tests the machine panel and the material picker. The machine tests build a panel over a scripted
 * store whose link supplies the USB device list and the controller report. build sets the devices
 * and refreshes the ports before constructing the panel, so the panel starts from a listed set of
 * ports. readThrough picks a port the way a user does and waits until the store has finished
 * inspecting, and most report checks start from it. The material picker tests bind the picker to a
 * local optional string through getter and setter lambdas instead of a store.
 */
#include "KestruneLaser/Panels/MachinePanel.hpp"
#include "KestruneLaser/Panels/MaterialPicker.hpp"
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Toolkit/IntegerField.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Toolkit/SelectableText.hpp"

#include "KestruneLaser/Toolkit/Accessibility.hpp"
#include "PanelTesting.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The read button's title before any report exists, and once one exists.
const QString readTitle = QStringLiteral("Прочитать контроллер");
const QString rereadTitle = QStringLiteral("Прочитать повторно");

// With no product name, the port picker lists a device under its path.
laser::USBDevice device(std::string path, std::optional<std::string> product = std::nullopt)
{
    laser::USBDevice usb;
    usb.path = std::move(path);
    usb.product = std::move(product);
    return usb;
}

// A report of a controller with a 400.5 × 300 mm field, X/Y feed limits 6000/5000 and a few
// parameters whose numbers sort differently as text.
laser::ControllerReport fixtureReport()
{
    // Settings are keyed by parameter number. 130 and 131 give the field size, and 110 and 111
    // give the feed limits.
    laser::ControllerReport report;
    report.version = "[VER:1.1h.20190825:]";
    report.buildInfo = {"[VER:1.1h.20190825:]", "[OPT:V,15,128]"};
    report.offsets = {"[G54:-150.000,-100.000,0.000]"};
    report.settings = {{100, 80}, {0, 10}, {10, 1}, {32, 1}, {30, 1000}, {110, 6000}, {111, 5000}, {130, 400.5},
        {131, 300}, {1, 0.5}};
    // The state text is shown verbatim in the report.
    report.state = "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-150.000,-100.000,0.000>";
    report.modelHint = "SCULPFUN S30 Pro";
    // wattsFromCatalog picks which source the optics line names for these watts.
    report.opticalWatts = 10;
    report.wattsFromCatalog = true;
    return report;
}

class MachinePanelTest : public testing::Test {
protected:
    // Lists the devices, as the window's poll would, and builds the panel.
    void build(std::vector<laser::USBDevice> devices = {})
    {
        // The devices are set and the ports refreshed before the panel exists, so its constructor
        // sees the listed ports.
        bench.link->setDevices(std::move(devices));
        bench.store.refreshPorts();
        panel = std::make_unique<MachinePanel>(bench.store);
    }

    // Reads the controller of this pop-up entry as the user would: choosing it starts a reading;
    // a port the poll already preselected is read with the button.
    void readThrough(const QString& title)
    {
        choose(child<QComboBox>(*panel, "portPicker"), title);
        // Choosing an entry that is already current emits no change, so nothing starts; in that
        // case the button reads.
        if (!bench.store.inspecting())
            child<QPushButton>(*panel, "readButton")->click();
        // The wait returns once the store reports no reading in progress, and the store must then
        // hold a report.
        ASSERT_TRUE(eventually([&] { return !bench.store.inspecting(); }));
        ASSERT_TRUE(bench.store.inspection().has_value());
    }

    QString text(const char* name) const { return child<QLabel>(*panel, name)->text(); }

    // The bench is declared before the panel, so the panel is destroyed first.
    ScriptedStore bench;
    std::unique_ptr<MachinePanel> panel;
};

TEST_F(MachinePanelTest, ReadButtonNeedsAnEndpointAndNoReadingInProgress)
{
    build();
    auto* read = child<QPushButton>(*panel, "readButton");
    auto* connection = child<SegmentedControl>(*panel, "connection");
    EXPECT_EQ(connection->segment(1)->text(), QStringLiteral("Wi‑Fi / TCP"));
    // In USB mode with no port chosen there is nothing to read.
    EXPECT_FALSE(read->isEnabled()); // USB without a port

    connection->segment(1)->click();
    EXPECT_TRUE(bench.store.wireless());
    EXPECT_TRUE(shown(child<QLineEdit>(*panel, "host"), *panel));
    EXPECT_FALSE(shown(child<QComboBox>(*panel, "portPicker"), *panel));
    // In wireless mode the host field replaces the port picker, and an empty host still blocks
    // reading.
    EXPECT_FALSE(read->isEnabled()); // no host yet

    typeInto(child<QLineEdit>(*panel, "host"), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(bench.store.host(), QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(read->text(), readTitle);

    // The TCP port is a whole number shown without grouping; other text leaves it alone.
    auto* port = child<IntegerField>(*panel, "tcpPort");
    typeInto(port->field(), QStringLiteral("8080"));
    EXPECT_EQ(bench.store.tcpPort(), 8080);
    // A letter makes the text invalid, so the store keeps 8080 while the field shows what was
    // typed.
    QTest::keyClick(port->field(), Qt::Key_A);
    EXPECT_EQ(port->field()->text(), QStringLiteral("8080a"));
    EXPECT_EQ(bench.store.tcpPort(), 8080);
    // Return puts the stored value back into the field.
    QTest::keyClick(port->field(), Qt::Key_Return);
    EXPECT_EQ(port->field()->text(), QStringLiteral("8080"));
}

TEST_F(MachinePanelTest, PortPickerListsDevicesAndOnlyTheUsersChoiceSelects)
{
    build({device("/dev/ttyACM0", "CH340 serial"), device("/dev/ttyUSB0")});
    bench.link->setUSBReport(fixtureReport());
    auto* picker = child<QComboBox>(*panel, "portPicker");
    // The placeholder comes first, then each device by product name or, without one, by path.
    EXPECT_EQ(entries(picker),
        (QStringList{QStringLiteral("Выберите USB"), QStringLiteral("CH340 serial"), QStringLiteral("/dev/ttyUSB0")}));
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Порт"));
    EXPECT_FALSE(shown(child<QLabel>(*panel, "usbHint"), *panel));

    // The poll refills the list and a programmatic change of the current entry selects nothing.
    bench.link->setDevices({device("/dev/ttyACM0", "CH340 serial"), device("/dev/ttyUSB0"), device("/dev/ttyUSB1")});
    bench.store.refreshPorts();
    // Refreshing twice with the same three devices still leaves four entries, the placeholder plus
    // one per device, with none duplicated.
    bench.store.refreshPorts();
    EXPECT_EQ(picker->count(), 4);
    // A change of the current index made from code selects no port and starts no reading.
    picker->setCurrentIndex(2);
    EXPECT_TRUE(bench.store.port().isEmpty());
    EXPECT_EQ(bench.link->readings(), 0);

    // The user's choice selects the port and starts a reading; the list and the button follow it.
    bench.link->hold();
    picker->setCurrentIndex(0);
    picker->setFocus();
    // The key press counts as the user's choice and moves from the placeholder to the first
    // device.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(bench.store.port(), QStringLiteral("/dev/ttyACM0"));
    EXPECT_TRUE(bench.store.inspecting());
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*panel, "readButton")->isEnabled());
    EXPECT_EQ(text("inspectionMessage"), QStringLiteral("Читаю сведения о контроллере…"));
    bench.link->release();
    ASSERT_TRUE(eventually([&] { return !bench.store.inspecting(); }));
    EXPECT_TRUE(picker->isEnabled());
    // After the reading the picker shows the chosen device by its product name.
    EXPECT_EQ(picker->currentText(), QStringLiteral("CH340 serial"));
    EXPECT_EQ(child<QPushButton>(*panel, "readButton")->text(), rereadTitle);
    // Exactly one reading happened, the one started by the user's choice.
    EXPECT_EQ(bench.link->readings(), 1);
}

TEST_F(MachinePanelTest, WithoutDevicesOnlyThePlaceholderAndTheCableHint)
{
    build();
    EXPECT_EQ(entries(child<QComboBox>(*panel, "portPicker")), QStringList{QStringLiteral("Выберите USB")});
    EXPECT_TRUE(shown(child<QLabel>(*panel, "usbHint"), *panel));
    EXPECT_EQ(text("usbHint"), QStringLiteral("Подключите включённый станок кабелем USB с передачей данных."));
    EXPECT_EQ(text("inspectionMessage"), QStringLiteral("Подключите лазер по USB или укажите адрес Wi‑Fi."));
}

TEST_F(MachinePanelTest, ReportBlockInEachLocale)
{
    struct Case {
        QLocale locale;
        QString field;
        QString feed;
    };
    // Only the number formatting changes between locales: the Russian locale uses a decimal comma
    // and a no-break space as group separator, the English one a point and a comma.
    const Case cases[] = {
        {russian, QStringLiteral("Рабочее поле по GRBL: 400,5 × 300 мм"),
            QStringLiteral("Предел подачи по GRBL: 5\u00A0000 мм/мин")},
        {english, QStringLiteral("Рабочее поле по GRBL: 400.5 × 300 мм"),
            QStringLiteral("Предел подачи по GRBL: 5,000 мм/мин")},
    };
    laser::USBDevice usb = device("/dev/ttyUSB0", "Laser");
    // Vendor 26 and product 10 are shown as four-digit uppercase hex, 001A:000A.
    usb.vendorID = 26;
    usb.productID = 10;
    build({usb});
    bench.link->setUSBReport(fixtureReport());
    // The report is read once into the store; each loop pass builds a new panel under its locale
    // to format it.
    readThrough(QStringLiteral("Laser"));
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.locale.name().toStdString());
        const LocaleScope locale(entry.locale);
        MachinePanel fresh(bench.store);
        auto label = [&](const char* name) { return child<QLabel>(fresh, name)->text(); };
        EXPECT_TRUE(shown(child<QWidget>(fresh, "report"), fresh));
        EXPECT_EQ(label("reportVersion"), QStringLiteral("[VER:1.1h.20190825:]"));
        EXPECT_EQ(child<SelectableText>(fresh, "reportState")->text(),
            QStringLiteral("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-150.000,-100.000,0.000>"));
        EXPECT_EQ(label("reportModel"), QStringLiteral("Модель: SCULPFUN S30 Pro"));
        EXPECT_EQ(label("reportField"), entry.field);
        // The feed line shows 5000; the next test shows it disappears once 110 is removed.
        EXPECT_EQ(label("reportFeed"), entry.feed);
        EXPECT_EQ(label("reportOptics"), QStringLiteral("Оптика: 10 Вт · паспорт модели"));
        EXPECT_EQ(label("reportUSB"), QStringLiteral("USB VID:PID 001A:000A"));

        auto* parameters = child<DisclosureGroup>(fresh, "reportParameters");
        // A newly built panel starts with the parameter group folded.
        EXPECT_FALSE(parameters->isExpanded());
        EXPECT_EQ(parameters->header()->text(), QStringLiteral("Параметры GRBL"));
        // $0 before $10 before $100: numeric order; values as the standard text of a double.
        EXPECT_EQ(child<SelectableText>(fresh, "reportParametersText")->text(),
            QStringLiteral("[VER:1.1h.20190825:]\n[OPT:V,15,128]\n[G54:-150.000,-100.000,0.000]\n"
                           "$0=10.0\n$1=0.5\n$10=1.0\n$30=1000.0\n$32=1.0\n$100=80.0\n$110=6000.0\n$111=5000.0\n"
                           "$130=400.5\n$131=300.0"));
    }
}

TEST_F(MachinePanelTest, ReportLinesThatDependOnWhatTheControllerSaid)
{
    laser::ControllerReport report = fixtureReport();
    // Without 131 the field line is hidden, and without 110 the feed line is hidden.
    report.settings.erase(131);
    report.settings.erase(110);
    report.modelHint.reset();
    report.opticalWatts = 5.5;
    report.wattsFromCatalog = false;
    // A device with no USB ids hides the USB line.
    build({device("/dev/ttyUSB0")}); // no USB ids
    bench.link->setUSBReport(report);
    const LocaleScope locale(russian);
    readThrough(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_FALSE(shown(child<QLabel>(*panel, "reportField"), *panel));
    EXPECT_FALSE(shown(child<QLabel>(*panel, "reportFeed"), *panel));
    EXPECT_FALSE(shown(child<QLabel>(*panel, "reportUSB"), *panel));
    EXPECT_EQ(text("reportModel"), QStringLiteral("Модель: введите вручную"));
    // 5.5 watts is formatted with the Russian decimal comma, and the source named changes with
    // wattsFromCatalog set to false.
    EXPECT_EQ(text("reportOptics"), QStringLiteral("Оптика: 5,5 Вт · ответ прошивки"));

    // The port is already chosen, so the button starts the second reading.
    report.opticalWatts.reset();
    bench.link->setUSBReport(report);
    child<QPushButton>(*panel, "readButton")->click();
    ASSERT_TRUE(eventually([&] { return !bench.store.inspecting(); }));
    EXPECT_EQ(text("reportOptics"), QStringLiteral("Оптика: контроллер не сообщает"));
}

TEST_F(MachinePanelTest, ReportFollowsTheEndpointAndItsButtonsReachTheStore)
{
    build({device("/dev/ttyUSB0", "Laser"), device("/dev/ttyUSB1", "Other")});
    bench.link->setUSBReport(fixtureReport());
    readThrough(QStringLiteral("Laser"));
    auto* report = child<QWidget>(*panel, "report");
    EXPECT_TRUE(shown(report, *panel));
    EXPECT_EQ(text("inspectionMessage"), QStringLiteral("Контроллер найден. Сверьте профиль и подтвердите устройство."));
    auto* parameters = child<DisclosureGroup>(*panel, "reportParameters");
    // The group is expanded here so the test can see it folded again after the endpoint returns.
    parameters->setExpanded(true);

    // Another endpoint hides the report; coming back shows it again, folded.
    auto* connection = child<SegmentedControl>(*panel, "connection");
    connection->segment(1)->click();
    EXPECT_FALSE(shown(report, *panel));
    // The button keeps the reread title because a report exists, even though it belongs to the USB
    // endpoint.
    EXPECT_EQ(child<QPushButton>(*panel, "readButton")->text(), rereadTitle); // a report of another endpoint
    connection->segment(0)->click();
    EXPECT_TRUE(shown(report, *panel));
    EXPECT_FALSE(parameters->isExpanded());

    // Applying the report copies its field width of 400.5 and its feed limit of 5000 into the
    // machine and selects the custom-model entry in the laser picker.
    child<QPushButton>(*panel, "applyInspection")->click();
    EXPECT_EQ(bench.store.project().machine.width, 400.5);
    EXPECT_EQ(bench.store.project().machine.maxFeed, 5000);
    EXPECT_EQ(child<NumberField>(*panel, "fieldX")->field()->text(), NumberField::format(400.5));
    EXPECT_EQ(child<QComboBox>(*panel, "laserPicker")->currentText(), QStringLiteral("Своя модель GRBL"));

    EXPECT_EQ(child<QPushButton>(*panel, "approveDevice")->text(), QStringLiteral("Подтвердить устройство"));
    child<QPushButton>(*panel, "approveDevice")->click();
    // Approving the device makes the store report the machine ready.
    EXPECT_TRUE(bench.store.machineReady());

    // Another port chosen in the pop-up drops the report of the first.
    bench.link->setUSBReport(std::nullopt);
    choose(child<QComboBox>(*panel, "portPicker"), QStringLiteral("Other"));
    ASSERT_TRUE(eventually([&] { return !bench.store.inspecting(); }));
    EXPECT_FALSE(shown(report, *panel));
    EXPECT_EQ(child<QPushButton>(*panel, "readButton")->text(), readTitle);
    EXPECT_EQ(text("inspectionMessage"), QStringLiteral("Порт недоступен."));
}

TEST_F(MachinePanelTest, LaserPickerAndOpticalPower)
{
    const LocaleScope locale(english);
    build();
    auto* picker = child<QComboBox>(*panel, "laserPicker");
    auto* watts = child<NumberField>(*panel, "opticalWatts");
    auto* customModel = child<QLineEdit>(*panel, "customModel");
    QStringList expected{QStringLiteral("Укажите модель")};
    // The placeholder is followed by each LaserModel::allCases title, in that order.
    for (const laser::LaserModel model : laser::LaserModel::allCases)
        expected << QString::fromStdString(model.title());
    EXPECT_EQ(entries(picker), expected);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Укажите модель"));
    EXPECT_FALSE(shown(watts, *panel));
    EXPECT_FALSE(shown(customModel, *panel));

    choose(picker, QString::fromStdString(laser::LaserModel(laser::LaserModel::diode10).title()));
    EXPECT_TRUE(shown(watts, *panel));
    // The model's 10 watts are shown, but customWatts stays empty until the user types a value.
    EXPECT_EQ(watts->field()->text(), QStringLiteral("10"));
    EXPECT_EQ(bench.store.project().machine.customWatts, std::nullopt); // shown, not stored
    typeInto(watts, QStringLiteral("7.5"));
    EXPECT_EQ(bench.store.project().machine.customWatts, 7.5);

    // The same model again keeps the typed power; another model drops it.
    choose(picker, QString::fromStdString(laser::LaserModel(laser::LaserModel::diode10).title()));
    EXPECT_EQ(bench.store.project().machine.customWatts, 7.5);
    choose(picker, QStringLiteral("SCULPFUN S30 Pro"));
    EXPECT_EQ(bench.store.project().machine.laser, laser::LaserModel::sculpfunS30Pro);
    EXPECT_EQ(bench.store.project().machine.customWatts, std::nullopt);
    EXPECT_EQ(watts->field()->text(), QStringLiteral("10"));

    // A custom laser: its name field appears, its power reads 0, and typing 0 keeps it absent.
    choose(picker, QString::fromStdString(laser::LaserModel(laser::LaserModel::custom).title()));
    EXPECT_TRUE(shown(customModel, *panel));
    EXPECT_EQ(customModel->placeholderText(), QStringLiteral("Производитель и модель"));
    // A custom laser shows 0 watts, and typing 0 leaves customWatts empty rather than storing
    // zero.
    EXPECT_EQ(watts->field()->text(), QStringLiteral("0"));
    typeInto(watts, QStringLiteral("0"));
    EXPECT_EQ(bench.store.project().machine.customWatts, std::nullopt);
    typeInto(customModel, QStringLiteral("Самодельный"));
    EXPECT_EQ(bench.store.project().machine.customModel, std::optional<std::string>("Самодельный"));
    // Going back to the placeholder clears the laser and hides the custom name field but keeps the
    // name, which returns when custom is chosen again.
    choose(picker, QStringLiteral("Укажите модель"));
    EXPECT_EQ(bench.store.project().machine.laser, std::nullopt);
    EXPECT_FALSE(shown(customModel, *panel));
    choose(picker, QString::fromStdString(laser::LaserModel(laser::LaserModel::custom).title()));
    EXPECT_EQ(customModel->text(), QStringLiteral("Самодельный"));
    typeInto(customModel, QString());
    // Clearing the custom name stores nullopt, not an empty string.
    EXPECT_EQ(bench.store.project().machine.customModel, std::nullopt);
}

TEST_F(MachinePanelTest, ProfileFieldsWriteTheirOwnValues)
{
    for (const QLocale& language : {russian, english}) {
        SCOPED_TRACE(language.name().toStdString());
        const LocaleScope locale(language);
        // Each locale gets its own store, so every pass starts from the store's defaults.
        ScriptedStore fresh;
        MachinePanel shownPanel(fresh.store);
        auto* pwm = child<IntegerField>(shownPanel, "maxPWM");
        // 1000 is shown without a group separator in either locale.
        EXPECT_EQ(pwm->field()->text(), QStringLiteral("1000")); // no grouping
        EXPECT_EQ(child<NumberField>(shownPanel, "maxFeed")->field()->text(), QStringLiteral("3000"));

        // "412,5" is stored as 412.5 under both locales.
        typeInto(child<NumberField>(shownPanel, "fieldX"), QStringLiteral("412,5"));
        typeInto(child<NumberField>(shownPanel, "fieldY"), QStringLiteral("-4"));
        typeInto(child<NumberField>(shownPanel, "maxFeed"), QStringLiteral("6000"));
        typeInto(pwm->field(), QStringLiteral("255"));
        const laser::Machine& machine = fresh.store.project().machine;
        EXPECT_EQ(machine.width, 412.5);
        EXPECT_EQ(machine.height, -4); // not clamped: the planner refuses it
        EXPECT_EQ(machine.maxFeed, 6000);
        EXPECT_EQ(machine.maxPWM, 255);

        auto* thickness = child<NumberField>(shownPanel, "thickness");
        EXPECT_EQ(thickness->field()->text(), QStringLiteral("0"));
        typeInto(thickness, QStringLiteral("3"));
        EXPECT_EQ(fresh.store.project().machine.thickness, 3.0);
        // The field starts at 0; a negative thickness clears the stored value to nullopt instead
        // of storing -1.
        typeInto(thickness, QStringLiteral("-1"));
        EXPECT_EQ(fresh.store.project().machine.thickness, std::nullopt);

        auto* home = child<QCheckBox>(shownPanel, "home");
        EXPECT_EQ(home->text(), QStringLiteral("Базировать перед каждым запуском"));
        EXPECT_TRUE(home->isChecked());
        home->click();
        EXPECT_FALSE(fresh.store.home());
        // A change made in the store is reflected back into the checkbox.
        fresh.store.setHome(true);
        EXPECT_TRUE(home->isChecked());
    }
}

TEST(MaterialPickerTest, SelectionFollowsTheStoredMaterial)
{
    struct Case {
        std::optional<std::string> stored;
        QString picker;
        bool nameShown;
        bool warning;
    };
    // An empty or missing material shows the placeholder. A category match ignores letter case but
    // keeps the stored text. Any other name selects the custom entry and opens its name field.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Выберите материал"), false, false},
        {"", QStringLiteral("Выберите материал"), false, false},
        {"Фанера", QStringLiteral("Фанера"), false, false},
        {"пластик", QStringLiteral("Пластик"), false, true}, // letter case ignored, text kept
        {"Берёза", QStringLiteral("Свой материал…"), true, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.stored.value_or("(none)"));
        std::optional<std::string> material = entry.stored;
        // The binding's lambdas capture the local material by reference, and the picker is
        // destroyed at the end of each pass, before the material it refers to.
        MaterialPicker picker({[&] { return material; }, [&](std::optional<std::string> value) { material = value; }},
            MaterialPicker::defaultCategories());
        EXPECT_EQ(picker.picker()->currentText(), entry.picker);
        EXPECT_EQ(picker.nameField()->isVisibleTo(&picker), entry.nameShown);
        EXPECT_EQ(picker.plasticWarning()->isVisibleTo(&picker), entry.warning);
        EXPECT_EQ(material, entry.stored); // showing rewrites nothing
        if (entry.nameShown) {
            // An unknown material's own text fills the name field.
            EXPECT_EQ(picker.nameField()->text(), QString::fromStdString(*entry.stored));
        }
    }
}

TEST(MaterialPickerTest, ChoicesWriteTheMaterial)
{
    std::optional<std::string> material;
    MaterialPicker picker({[&] { return material; }, [&](std::optional<std::string> value) { material = value; }},
        MaterialPicker::defaultCategories());
    QStringList expected{QStringLiteral("Выберите материал")};
    // The list holds the placeholder, every default category, then the custom entry.
    expected << MaterialPicker::defaultCategories() << QStringLiteral("Свой материал…");
    EXPECT_EQ(entries(picker.picker()), expected);
    EXPECT_EQ(picker.picker()->accessibleName(), QStringLiteral("Материал для пробы"));

    choose(picker.picker(), QStringLiteral("Фанера"));
    EXPECT_EQ(material, std::optional<std::string>("Фанера"));

    // From a category the custom entry starts an empty name; the field stays open while empty.
    choose(picker.picker(), QStringLiteral("Свой материал…"));
    // Switching from a category to the custom entry clears the material to nullopt.
    EXPECT_EQ(material, std::nullopt);
    EXPECT_TRUE(picker.nameField()->isVisibleTo(&picker));
    EXPECT_EQ(picker.nameField()->placeholderText(), QStringLiteral("Точное название материала"));
    EXPECT_EQ(picker.picker()->currentText(), QStringLiteral("Свой материал…"));
    typeInto(picker.nameField(), QStringLiteral("Бук"));
    EXPECT_EQ(material, std::optional<std::string>("Бук"));
    typeInto(picker.nameField(), QStringLiteral(" "));
    // A blank name is stored as typed; only an empty field gives nullopt, and the field stays open
    // after it.
    EXPECT_EQ(material, std::optional<std::string>(" ")); // a blank name is a name
    typeInto(picker.nameField(), QString());
    EXPECT_EQ(material, std::nullopt);
    EXPECT_TRUE(picker.nameField()->isVisibleTo(&picker));

    // A name of the user's own stays when the custom entry is chosen again.
    material = "Берёза";
    // refresh makes the picker read the binding again, so choosing custom keeps the name set from
    // outside.
    picker.refresh();
    choose(picker.picker(), QStringLiteral("Свой материал…"));
    EXPECT_EQ(material, std::optional<std::string>("Берёза"));

    choose(picker.picker(), QStringLiteral("Пластик"));
    EXPECT_EQ(material, std::optional<std::string>("Пластик"));
    // Choosing the plastic category shows the warning and hides the custom name field.
    EXPECT_TRUE(picker.plasticWarning()->isVisibleTo(&picker));
    EXPECT_EQ(picker.plasticWarning()->text(),
        QStringLiteral("Проверьте точный состав перед прожигом. ПВХ для лазерной обработки не подходит."));
    EXPECT_FALSE(picker.nameField()->isVisibleTo(&picker));

    choose(picker.picker(), QStringLiteral("Выберите материал"));
    // The placeholder clears the material.
    EXPECT_EQ(material, std::nullopt);
}

// An open custom entry with an empty name exists only inside the picker. The material is still
// nullopt, so a new picker over the same binding shows the placeholder.
TEST(MaterialPickerTest, ANewPickerForgetsAnOpenEmptyName)
{
    std::optional<std::string> material;
    const Binding<std::optional<std::string>> binding{
        [&] { return material; }, [&](std::optional<std::string> value) { material = value; }};
    {
        MaterialPicker picker(binding, MaterialPicker::defaultCategories());
        choose(picker.picker(), QStringLiteral("Свой материал…"));
        EXPECT_EQ(picker.picker()->currentText(), QStringLiteral("Свой материал…"));
    }
    MaterialPicker again(binding, MaterialPicker::defaultCategories());
    EXPECT_EQ(again.picker()->currentText(), QStringLiteral("Выберите материал"));
    EXPECT_FALSE(again.nameField()->isVisibleTo(&again));
}

TEST_F(MachinePanelTest, AssistiveTechnologyEditsEveryFieldAsTypingWould)
{
    build();
    // The accessibility toggle on the second segment switches the store to wireless, as a click
    // does.
    accessibleToggle(child<SegmentedControl>(*panel, "connection")->segment(1));
    EXPECT_TRUE(bench.store.wireless());
    accessibleSetText(child<QLineEdit>(*panel, "host"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(bench.store.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(child<QPushButton>(*panel, "readButton")->isEnabled());
    accessibleSetText(child<IntegerField>(*panel, "tcpPort")->field(), QStringLiteral("8080"));
    EXPECT_EQ(bench.store.tcpPort(), 8080);

    // The custom model is chosen first so its name field exists to be edited.
    choose(child<QComboBox>(*panel, "laserPicker"), QString::fromStdString(laser::LaserModel(laser::LaserModel::custom).title()));
    accessibleSetText(child<QLineEdit>(*panel, "customModel"), QStringLiteral("Мой станок"));
    EXPECT_EQ(bench.store.project().machine.customModel, "Мой станок");
    accessibleSetText(child<NumberField>(*panel, "opticalWatts")->field(), QStringLiteral("7,5"));
    EXPECT_EQ(bench.store.project().machine.customWatts, 7.5);
    accessibleSetText(child<IntegerField>(*panel, "maxPWM")->field(), QStringLiteral("255"));
    EXPECT_EQ(bench.store.project().machine.maxPWM, 255);

    auto* material = child<MaterialPicker>(*panel, "materialPicker");
    // findChild reaches the picker's own combo box and name field, which are used here as the user
    // would use them.
    choose(material->findChild<QComboBox*>(), QStringLiteral("Свой материал…"));
    accessibleSetText(material->findChild<QLineEdit*>(), QStringLiteral("Берёза"));
    EXPECT_EQ(bench.store.project().machine.material, "Берёза");

    // Refreshes from the store never write back.
    QSignalSpy changes(&bench.store, &StudioStore::changed);
    // setTcpPort emits one change. The panel's refresh of the port field writes nothing back, so
    // the count stays at one.
    bench.store.setTcpPort(23);
    EXPECT_EQ(child<IntegerField>(*panel, "tcpPort")->field()->text(), QStringLiteral("23"));
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
