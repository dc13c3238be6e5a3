/*
 * Tests StudioStore's connection workflow against a simulated GRBL controller, with a
 * TestControllerLink standing in for the system's ports and counting readings. The workflow covers
 * reading a controller report over TCP or a pseudo-terminal, copying its settings into the
 * project's machine profile within set ranges, and approving an endpoint. It also covers polling
 * USB port listings with automatic preselection and reading, and destroying the store while a
 * reading is still running. A reading's result lands only through the Qt event loop, so each test
 * starts a reading, turns the loop with readingEnds, then checks inspection(), inspectionMessage()
 * and the link's counters. The USBDevice constants act as port listings, and replugged gives a
 * device at the same path a new registryID so the store treats it as a different device.
 */
#include "KestruneLaser/Support/StoreTesting.hpp"
#include "KestruneLaser/Store/PortWatch.hpp"
#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Support/TestControllerLink.hpp"

#include "LaserCore/Model/Project.hpp"
#include "Support/SimulatedGRBL.hpp"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using kestrune::StudioStore;
using kestrune::test::FieldSpy;
using kestrune::test::TestControllerLink;
using laser::USBDevice;
using laser::test::GRBLMachine;
using laser::test::SimulatedGRBL;

namespace {

// Messages compared verbatim with inspectionMessage(). initialHint is the one shown while no port
// is chosen and nothing is being read; the others belong to the reading, approval and port-poll
// states checked below.
const QString initialHint = QStringLiteral("Подключите лазер по USB или укажите адрес Wi‑Fi.");
const QString readingText = QStringLiteral("Читаю сведения о контроллере…");
const QString foundText = QStringLiteral("Контроллер найден. Сверьте профиль и подтвердите устройство.");
const QString approvedText = QStringLiteral("Устройство подтверждено. Перед прожигом укажите модель и оптическую мощность.");
const QString portFoundText = QStringLiteral("USB-порт найден. Нажмите «Прочитать контроллер».");
const QString lostText = QStringLiteral("USB отключён. Подключите станок снова.");
const QString chooseText = QStringLiteral("Выберите USB-порт станка.");
const QString unavailableText = QStringLiteral("USB-порт недоступен"); // a listed path that cannot be opened

// Turns the Qt event loop until inspecting() goes false, for at most 20000 ms. It returns false on
// timeout, so callers wrap it in ASSERT_TRUE before looking at inspection().
bool readingEnds(const StudioStore& store)
{
    return QTest::qWaitFor([&] { return !store.inspecting(); }, 20000);
}

// std::get takes the TCP alternative of the simulator's endpoint, so this suits only a simulator
// built with its default transport; a pseudo-terminal simulator would make std::get throw
// std::bad_variant_access.
int tcpPort(const SimulatedGRBL& controller)
{
    return std::get<laser::Endpoint::TCP>(controller.endpoint().value).port;
}

// Aims the store at the simulator over Wi‑Fi on the loopback host. Afterwards the store's endpoint
// equals controller.endpoint(), which ReadApplyAndApprove compares with the report's endpoint.
void pointAt(StudioStore& store, const SimulatedGRBL& controller)
{
    store.setWireless(true);
    store.setHost(QStringLiteral("127.0.0.1"));
    store.setTcpPort(tcpPort(controller));
}

// Port listings for the poll tests. laser1 and laser2 are the devices the store treats as likely
// lasers; generic1 and generic2 share vendor and product ids and differ only in their serials;
// withoutIds carries a path alone. Each has its own registry number, which replugged() rewrites.
const USBDevice laser1{"/dev/ttyUSB0", "Laser Engraver", "QinHeng", 0x1a86, 0x7523, std::nullopt, 11};
const USBDevice laser2{"/dev/ttyUSB1", "S9", "SCULPFUN", 0x1a86, 0x7523, std::nullopt, 12};
const USBDevice generic1{"/dev/ttyACM0", "USB Serial", "Generic", 0x2341, 0x0043, "A1", 13};
const USBDevice generic2{"/dev/ttyACM1", "USB Serial", "Generic", 0x2341, 0x0043, "A2", 14};
const USBDevice withoutIds{"/dev/ttyS4", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 15};

// Returns the device with only registryID changed. The store counts that as a different device at
// the same path, so the replug cases expect a fresh reading, with the link's count going from 1 to
// 2.
USBDevice replugged(USBDevice device, std::uint64_t registryID)
{
    device.registryID = registryID;
    return device;
}

} // namespace

TEST(StudioStoreConnectionTest, AnOverlongModelNameIsCutAndTheSettingsStillApply)
{
    // 4097 UTF-16 units, the last two an emoji's: the name keeps the 4095 letters before it.
    const std::string letters(laser::Project::maxTextLength - 1, 'a');
    SimulatedGRBL controller;
    controller.machine([&](GRBLMachine& g) {
        g.buildInfo = {"[VER:1.1h.20190825:]", "[OPT:V,15,128]", "[MODEL:" + letters + "😀]", "[OPTICAL_WATTS:5.5]"};
        g.settings[130] = 410;
        g.settings[131] = 390;
        g.settings[110] = 6000;
        g.settings[111] = 4000;
        g.settings[30] = 255;
    });
    // No prompts object is given; the test link replaces the system's ports.
    StudioStore store(nullptr, std::make_shared<TestControllerLink>());
    pointAt(store, controller);
    store.inspect();
    ASSERT_TRUE(readingEnds(store));
    ASSERT_TRUE(store.inspection());
    // The report keeps the raw model hint, emoji included; the cut happens only when
    // applyInspection copies the hint into the project.
    ASSERT_EQ(store.inspection()->modelHint, letters + "😀");

    store.applyInspection();
    const laser::Machine& machine = store.project().machine;
    // Settings 130 and 131 become the bed width and height, in that order.
    EXPECT_EQ(machine.width, 410);
    EXPECT_EQ(machine.height, 390);
    // maxFeed takes the smaller of setting 110 (6000) and setting 111 (4000).
    EXPECT_EQ(machine.maxFeed, 4000);
    EXPECT_EQ(machine.maxPWM, 255);
    EXPECT_EQ(machine.laser, laser::LaserModel::custom);
    // The name stops before the emoji. The 4095 letters plus its two UTF-16 units would be 4097,
    // and keeping one unit would split the pair, so the whole emoji goes.
    EXPECT_EQ(machine.customModel, letters);
    EXPECT_EQ(machine.customWatts, 5.5);
}

TEST(StudioStoreConnectionTest, ReadApplyAndApprove)
{
    SimulatedGRBL controller;
    controller.machine([](GRBLMachine& g) {
        g.buildInfo = {"[VER:1.1h.20190825:]", "[OPT:V,15,128]", "[MODEL:Bench Diode]", "[OPTICAL_WATTS:5.5]"};
        g.settings[130] = 410;
        g.settings[131] = 390;
        g.settings[110] = 6000;
        g.settings[111] = 4000;
        g.settings[30] = 255;
    });
    auto link = std::make_shared<TestControllerLink>();
    StudioStore store(nullptr, link);
    pointAt(store, controller);
    // The title's suffix tracks the connection state through this test, from before any reading,
    // through reading and confirming, to approval.
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · проверьте"));

    // With no report yet, both calls do nothing: the project keeps its defaults and no endpoint is
    // approved.
    store.applyInspection();
    store.approveDevice();
    EXPECT_FALSE(store.approvedEndpoint()) << "nothing to approve without a report";

    store.inspect();
    // inspect() marks the store as reading at once, before the event loop turns, so the second
    // inspect() below meets a reading already in progress.
    EXPECT_TRUE(store.inspecting());
    EXPECT_EQ(store.inspectionMessage(), readingText);
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · опрос"));
    store.inspect();
    ASSERT_TRUE(readingEnds(store));
    EXPECT_EQ(link->readings(), 1) << "a second reading is refused while one runs";
    ASSERT_TRUE(store.inspection());
    // The report records the endpoint it was read from, and approval later takes that endpoint.
    EXPECT_EQ(store.inspection()->endpoint, controller.endpoint());
    EXPECT_EQ(store.inspectionMessage(), foundText);
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · подтвердите"));
    // A report alone does not make the machine ready; only approveDevice() does, below.
    EXPECT_FALSE(store.machineReady());

    // Counts change notifications for the document's project field, so the checks below can tell a
    // single copy from none.
    FieldSpy project(store, &StudioStore::Document::project);
    store.applyInspection();
    EXPECT_EQ(project.count(), 1);
    const laser::Machine& machine = store.project().machine;
    EXPECT_EQ(machine.width, 410);
    EXPECT_EQ(machine.height, 390);
    EXPECT_EQ(machine.maxFeed, 4000);
    EXPECT_EQ(machine.maxPWM, 255);
    EXPECT_EQ(machine.laser, laser::LaserModel::custom);
    EXPECT_EQ(machine.customModel, "Bench Diode");
    EXPECT_EQ(machine.customWatts, 5.5);
    // Copying the report edited the project, so it now differs from the saved checkpoint.
    EXPECT_TRUE(store.hasUnsavedChanges());
    // Applying the same report again would set values already there, and it emits no project
    // change.
    store.applyInspection();
    EXPECT_EQ(project.count(), 1) << "nothing new to copy";

    store.approveDevice();
    EXPECT_EQ(store.approvedEndpoint(), controller.endpoint());
    EXPECT_EQ(store.inspectionMessage(), approvedText);
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · готов"));
    EXPECT_TRUE(store.machineReady());

    // Another endpoint neither clears nor matches the approval; the old one is ready again.
    store.setHost(QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(store.machineReady());
    // There is no report for the new host, so these two calls copy nothing and leave the earlier
    // approval as it was.
    store.applyInspection();
    store.approveDevice();
    EXPECT_EQ(store.approvedEndpoint(), controller.endpoint());
    // Back on the approved endpoint, the approval matches again and the machine is ready without a
    // new reading.
    store.setHost(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(store.machineReady());

    // A new reading clears the approval; its failure leaves no report.
    controller.machine([](GRBLMachine& g) { g.buildInfo = {"[VER:0.9j.20160303:]"}; });
    store.inspect();
    // Approval and report are both cleared as soon as the reading starts, before its outcome is
    // known.
    EXPECT_FALSE(store.approvedEndpoint());
    EXPECT_FALSE(store.inspection());
    ASSERT_TRUE(readingEnds(store));
    EXPECT_FALSE(store.inspection());
    // The failure message states the requirement for standard GRBL 1.1 as reported through $I.
    EXPECT_EQ(store.inspectionMessage(), QStringLiteral("Контроллер должен подтвердить стандартный GRBL 1.1 через $I"));
}

TEST(StudioStoreConnectionTest, ReportSettingsCopiedOnlyWithinTheirRanges)
{
    // A default Machine serves as the expected profile of a fresh store and as the base each case
    // edits.
    const laser::Machine initial;
    struct Case {
        const char* name;
        std::function<void(GRBLMachine&)> controller;
        std::function<void(laser::Machine&)> expected; // applied to the initial profile
    };
    // The cases trace the ranges. Travel 1 and 5000 is copied, while 0 and 5000.5 are not. Feed
    // needs both 110 and 111 and takes the smaller: 6000/4000 gives 4000, 60000/50001 copies
    // nothing, and 50000/1 gives 1. $30 must be whole: 65535 is copied, while 65536, 0 and 255.5
    // are not. A model name alone sets a custom laser; watts alone change nothing.
    const Case cases[] = {
        {"travel 1 and 5000", [](GRBLMachine& g) { g.settings[130] = 1; g.settings[131] = 5000; },
            [](laser::Machine& m) { m.width = 1; m.height = 5000; }},
        {"travel 0 and 5000.5", [](GRBLMachine& g) { g.settings[130] = 0; g.settings[131] = 5000.5; },
            [](laser::Machine&) { }},
        {"no travel", [](GRBLMachine& g) { g.settings.erase(130); g.settings.erase(131); }, [](laser::Machine&) { }},
        {"feed is the smaller rate", [](GRBLMachine& g) { g.settings[110] = 6000; g.settings[111] = 4000; },
            [](laser::Machine& m) { m.maxFeed = 4000; }},
        {"feed needs both rates", [](GRBLMachine& g) { g.settings[110] = 2000; g.settings.erase(111); },
            [](laser::Machine&) { }},
        {"feed above 50000", [](GRBLMachine& g) { g.settings[110] = 60000; g.settings[111] = 50001; },
            [](laser::Machine&) { }},
        {"feed of 50000 and 1", [](GRBLMachine& g) { g.settings[110] = 50000; g.settings[111] = 1; },
            [](laser::Machine& m) { m.maxFeed = 1; }},
        // GRBL prints $30 as a whole number; this controller does not.
        {"fractional $30", [](GRBLMachine& g) { g.answer("$$", "$30=255.5\r\n$110=6000\r\nok\r\n"); },
            [](laser::Machine&) { }},
        {"$30 of 65535", [](GRBLMachine& g) { g.settings[30] = 65535; }, [](laser::Machine& m) { m.maxPWM = 65535; }},
        {"$30 of 65536", [](GRBLMachine& g) { g.settings[30] = 65536; }, [](laser::Machine&) { }},
        {"$30 of 0", [](GRBLMachine& g) { g.settings[30] = 0; }, [](laser::Machine&) { }},
        {"model without watts",
            [](GRBLMachine& g) { g.buildInfo.push_back("[MODEL:Shop Diode]"); },
            [](laser::Machine& m) {
                m.laser = laser::LaserModel::custom;
                m.customModel = "Shop Diode";
            }},
        {"watts without a model change no laser field",
            [](GRBLMachine& g) { g.buildInfo.push_back("[OPTICAL_WATTS:5.5]"); }, [](laser::Machine&) { }},
    };
    for (const Case& c : cases) {
        SimulatedGRBL controller;
        controller.machine([&](GRBLMachine& g) {
            // The store's default profile, so only the case's settings can change it.
            g.settings[130] = initial.width;
            g.settings[131] = initial.height;
            g.settings[110] = initial.maxFeed;
            g.settings[111] = initial.maxFeed;
            // Settings hold doubles (5000.5 is one of the values), so the integer maxPWM is
            // converted.
            g.settings[30] = static_cast<double>(initial.maxPWM);
            // The case runs last, so its values override or erase the defaults set above. The
            // fractional case replaces the whole $$ reply with its own text.
            c.controller(g);
        });
        // A fresh simulator and store per case, so no earlier case's copy reaches this comparison.
        StudioStore store(nullptr, std::make_shared<TestControllerLink>());
        pointAt(store, controller);
        store.inspect();
        ASSERT_TRUE(readingEnds(store)) << c.name;
        // The inspection message is streamed so that a failed reading shows its reason.
        ASSERT_TRUE(store.inspection()) << c.name << ": " << store.inspectionMessage().toStdString();
        store.applyInspection();
        laser::Machine expected = initial;
        c.expected(expected);
        // The whole machine is compared, so a case also fails if any field other than the expected
        // ones changed.
        EXPECT_EQ(store.project().machine, expected) << c.name;
    }
}

TEST(StudioStoreConnectionTest, ReadingOfAnEndpointLeftMeanwhileIsDropped)
{
    SimulatedGRBL controller;
    auto link = std::make_shared<TestControllerLink>();
    StudioStore store(nullptr, link);
    pointAt(store, controller);

    // The result can land only through the event loop, so the host changes before it does.
    store.inspect();
    store.setHost(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(readingEnds(store));
    // The link did finish the reading, yet the store dropped its result because the endpoint it
    // was read from is no longer the current one.
    EXPECT_EQ(link->finishedReadings(), 1);
    EXPECT_FALSE(store.inspection());
    EXPECT_EQ(store.inspectionMessage(), initialHint) << "nothing is being read any more";
    // Going back to the old host does not bring back the dropped report, and the title asks for a
    // check again.
    store.setHost(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(store.inspection());
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · проверьте"));

    // A port lost during its reading keeps the message of the loss (two ports are left, so none
    // is preselected in its place).
    store.setWireless(false);
    // Three ports are listed, so none is preselected; the hand choice below starts a reading of
    // generic1.
    link->setDevices({generic1, generic2, withoutIds});
    store.refreshPorts();
    store.selectUSB(QString::fromStdString(generic1.path));
    EXPECT_TRUE(store.inspecting());
    // generic1 disappears while its reading runs. Two ports remain, so the cleared choice is not
    // refilled.
    link->setDevices({generic2, withoutIds});
    store.refreshPorts();
    EXPECT_EQ(store.port(), QString());
    EXPECT_EQ(store.inspectionMessage(), lostText);
    ASSERT_TRUE(readingEnds(store));
    // The end of the reading does not overwrite the loss message.
    EXPECT_EQ(store.inspectionMessage(), lostText);
}

// The port poll, one step after another: the devices listed, then an optional port chosen by hand.
TEST(StudioStoreConnectionTest, PortPoll)
{
    // One poll: the listing the link reports, an optional hand choice, and what must hold
    // afterwards. readings is the link's running total since the case began.
    struct Step {
        std::vector<USBDevice> devices;
        std::string chosen; // selectUSB after the poll when not empty
        std::string port; // expected after the step
        int readings;
        QString message;
    };
    struct Case {
        const char* name;
        bool wireless;
        std::vector<Step> steps;
    };
    // An empty path means no hand choice is made, or that no port is expected.
    const std::string none;
    // Unless a path is made openable, the link cannot open it, so readings here end with the
    // unavailable-port message while the port stays chosen. In the newly-plugged case only the
    // last step reads, when generic1 returns as the single device that was absent from the
    // previous listing and carries ids. In the TCP case ports are listed and can be chosen by hand
    // but are never read.
    const Case cases[] = {
        {"one likely laser is read at once, and once", false,
            {{{laser1}, none, laser1.path, 1, unavailableText}, {{laser1}, none, laser1.path, 1, unavailableText},
                {{laser1}, none, laser1.path, 1, unavailableText}}},
        {"one unrecognised device is chosen, not read", false,
            {{{generic1}, none, generic1.path, 0, portFoundText}, {{generic1}, none, generic1.path, 0, portFoundText}}},
        {"two likely lasers: neither read nor chosen", false,
            {{{laser1, laser2}, none, none, 0, initialHint}, {{laser1, laser2}, none, none, 0, initialHint}}},
        {"a newly plugged device with USB ids is read, not on the first poll", false,
            {{{}, none, none, 0, initialHint}, {{generic1, generic2}, none, none, 0, initialHint},
                {{generic1, generic2, withoutIds}, none, none, 0, initialHint},
                {{generic2, withoutIds}, none, none, 0, initialHint},
                {{generic1, generic2, withoutIds}, none, generic1.path, 1, unavailableText}}},
        {"a device without USB ids is only chosen", false,
            {{{}, none, none, 0, initialHint}, {{withoutIds}, none, withoutIds.path, 0, portFoundText}}},
        {"a port chosen by hand stays when a laser is plugged in", false,
            {{{generic1, generic2}, generic1.path, generic1.path, 1, unavailableText},
                {{generic1, generic2}, none, generic1.path, 1, unavailableText},
                {{generic1, generic2, laser1}, none, generic1.path, 1, unavailableText}}},
        {"an unplugged port is cleared and read again when plugged back", false,
            {{{laser1}, none, laser1.path, 1, unavailableText}, {{}, none, none, 1, lostText},
                {{replugged(laser1, 21)}, none, laser1.path, 2, unavailableText}}},
        {"a changed device counts as unplugged", false,
            {{{laser1}, none, laser1.path, 1, unavailableText}, {{laser1}, none, laser1.path, 1, unavailableText},
                {{replugged(laser1, 22)}, none, laser1.path, 2, unavailableText},
                {{replugged(laser1, 22)}, none, laser1.path, 2, unavailableText}}},
        {"TCP: listed, never read or chosen; a lost port goes without a message", true,
            {{{laser1}, none, none, 0, initialHint}, {{laser1}, laser1.path, laser1.path, 0, chooseText},
                {{laser1, laser2}, none, laser1.path, 0, chooseText}, {{laser2}, none, none, 0, chooseText}}},
    };
    // A fresh link and store per case, so reading counts start at zero.
    for (const Case& c : cases) {
        auto link = std::make_shared<TestControllerLink>();
        StudioStore store(nullptr, link);
        store.setWireless(c.wireless);
        int index = 0;
        for (const Step& step : c.steps) {
            // Labels each failure with the case name and step number.
            const std::string where = std::string(c.name) + ", step " + std::to_string(++index);
            link->setDevices(step.devices);
            store.refreshPorts();
            // The hand choice follows the poll, as a user picks from the refreshed list.
            if (!step.chosen.empty())
                store.selectUSB(QString::fromStdString(step.chosen));
            // Waits even when no reading was started, so any reading a poll did start has ended
            // before the counts are compared.
            ASSERT_TRUE(readingEnds(store)) << where;
            // After every poll, both the current listing and the previous listing equal what the
            // link reported.
            EXPECT_EQ(store.ports(), step.devices) << where;
            EXPECT_EQ(store.previousPorts(), step.devices) << where;
            EXPECT_EQ(store.port().toStdString(), step.port) << where;
            EXPECT_EQ(link->readings(), step.readings) << where;
            EXPECT_EQ(store.inspectionMessage(), step.message) << where;
        }
    }
}

// Over a pseudo-terminal standing in for the USB serial port of a laser.
TEST(StudioStoreConnectionTest, USBLaserReadAutomaticallyApprovedLostAndPluggedBack)
{
    // The simulator serves over a pseudo-terminal, so its endpoint is a USB path rather than a TCP
    // port.
    SimulatedGRBL controller(SimulatedGRBL::Transport::pseudoTerminal);
    controller.machine([](GRBLMachine& g) {
        g.timeScale = 0;
        g.coordinateSystems[0] = {-150, -100, 0};
        g.setPosition({-100, -100, 0});
    });
    const std::string path = std::get<laser::Endpoint::USB>(controller.endpoint().value).path;
    // The listed device reuses the terminal's path, so a reading of that port reaches the
    // simulator.
    const USBDevice device{path, "Laser Engraver", std::nullopt, 0x1a86, 0x7523, std::nullopt, 1};
    auto link = std::make_shared<TestControllerLink>();
    // Without this call the link refuses to open the path, and readings end as unavailable, as in
    // PortPoll.
    link->makeOpenable(path);
    auto prompts = std::make_shared<kestrune::ScriptedPrompts>();
    StudioStore store(prompts, link);

    link->setDevices({device});
    // A single likely laser is preselected and its reading starts inside refreshPorts itself.
    // autoProbed records the path as read without a hand choice.
    store.refreshPorts();
    EXPECT_EQ(store.port().toStdString(), path);
    EXPECT_TRUE(store.inspecting());
    EXPECT_EQ(store.autoProbed(), std::set<std::string>{path});
    ASSERT_TRUE(readingEnds(store));
    ASSERT_TRUE(store.inspection()) << store.inspectionMessage().toStdString();
    // The report carries the listed device, and its model hint comes out as the device's product
    // name.
    EXPECT_EQ(store.inspection()->usb, device);
    EXPECT_EQ(store.inspection()->modelHint, "Laser Engraver");
    store.approveDevice();
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("USB · готов"));

    // The jog runs on the approved connection; busy() stays true until it has finished.
    store.move(laser::MachineAction::jog(laser::JogDirection::east, 10, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.busy(); }, 20000));
    ASSERT_TRUE(store.machinePosition()) << store.status().toStdString();

    // Unplugging clears the report, approval, position and port, and empties autoProbed so that
    // the same path can be read automatically again.
    link->setDevices({});
    store.refreshPorts();
    EXPECT_FALSE(store.inspection());
    EXPECT_FALSE(store.approvedEndpoint());
    EXPECT_FALSE(store.machinePosition());
    EXPECT_EQ(store.port(), QString());
    EXPECT_EQ(store.inspectionMessage(), lostText);
    EXPECT_TRUE(store.autoProbed().empty());

    // The same path under a new registry number counts as a new device and is read a second time.
    link->setDevices({replugged(device, 2)});
    store.refreshPorts();
    ASSERT_TRUE(readingEnds(store));
    EXPECT_EQ(link->readings(), 2);
    ASSERT_TRUE(store.inspection());
    store.approveDevice();
    ASSERT_TRUE(store.machineReady());

    // Choosing the chosen port again changes nothing; choosing none drops report and approval,
    // and the only port listed is preselected again, as by a poll, without a reading.
    QSignalSpy changed(&store, &StudioStore::changed);
    // Selecting the port already chosen emits no changed signal.
    store.selectUSB(QString::fromStdString(path));
    EXPECT_EQ(changed.count(), 0);
    store.selectUSB(QString());
    EXPECT_EQ(store.port().toStdString(), path);
    EXPECT_FALSE(store.inspection());
    EXPECT_FALSE(store.approvedEndpoint());
    EXPECT_EQ(store.inspectionMessage(), portFoundText);
    EXPECT_FALSE(store.inspecting());
    // The count stays at 2: choosing the port again starts no reading, and the message is the one
    // for a found port that awaits a reading.
    EXPECT_EQ(link->readings(), 2);
}

// The store may go while a reading it cannot stop still waits for a silent controller.
TEST(StudioStoreConnectionTest, StoreDestroyedDuringAReading)
{
    SimulatedGRBL controller;
    // The simulator receives commands but never answers, so the reading waits.
    controller.machine([](GRBLMachine& g) { g.silent = true; });
    auto link = std::make_shared<TestControllerLink>();
    auto store = std::make_unique<StudioStore>(nullptr, link);
    pointAt(*store, controller);
    store->inspect();
    ASSERT_TRUE(controller.waitForReceived("$I\n"));
    // Destroying the store returns before the reading has finished.
    store.reset();
    EXPECT_EQ(link->finishedReadings(), 0) << "the store did not wait for the reading";

    // Dropping the connection ends the waiting reading, and the link then counts it as finished.
    controller.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->finishedReadings() == 1; }, 20000));
    // Whatever the reading posted must find nothing to write to.
    QTest::qWait(100);
}

TEST(StudioStoreConnectionTest, PortWatchListsAtOnceAndAfterEveryChange)
{
    auto link = std::make_shared<TestControllerLink>();
    StudioStore store(nullptr, link);
    link->setDevices({generic1});
    // watchPorts lists the ports at once, without waiting for a change notification.
    store.watchPorts();
    EXPECT_EQ(store.ports(), std::vector<USBDevice>{generic1});
    EXPECT_EQ(store.port().toStdString(), generic1.path); // preselected, as by any listing
    EXPECT_EQ(store.inspectionMessage(), portFoundText);

    // Each change the system reports goes through the same listing, with its lost-port rule.
    auto* watch = store.findChild<kestrune::PortWatch*>();
    ASSERT_NE(watch, nullptr);
    link->setDevices({});
    // The emitted signal stands in for a system notification; the store lists the ports again from
    // the link.
    emit watch->changed();
    EXPECT_TRUE(store.ports().empty());
    EXPECT_EQ(store.port(), QString());
    EXPECT_EQ(store.inspectionMessage(), lostText);

    // A second watchPorts call adds no second watch: the store still has exactly one child of that
    // type.
    store.watchPorts();
    EXPECT_EQ(store.findChildren<kestrune::PortWatch*>().size(), 1);
}

// What held the automatic choice back ends: the choice is made again from the last listing the
// watch delivered, as the next poll of a timer would have made it. Readings answer from a script.
TEST(StudioStoreConnectionTest, AutomaticChoiceMadeAgainWhenWhatHeldItBackEnds)
{
    struct Case {
        const char* name;
        std::function<void(StudioStore&, TestControllerLink&)> holdBack; // and plug meanwhile
        std::function<void(StudioStore&, TestControllerLink&)> end;
        std::string port;
        int readings;
        QString message;
    };
    // Sets the link's listing and delivers it to the store as one poll.
    const auto listed = [](StudioStore& store, TestControllerLink& link, std::vector<USBDevice> devices) {
        link.setDevices(std::move(devices));
        store.refreshPorts();
    };
    const Case cases[] = {
        {"a laser unplugged and plugged back during a manual motion is read once it ends",
            [&](StudioStore& store, TestControllerLink& link) {
                listed(store, link, {laser1});
                ASSERT_TRUE(readingEnds(store));
                store.approveDevice();
                // hold() keeps the link's work from completing, so the jog below stays busy while
                // the ports change.
                link.hold();
                store.move(laser::MachineAction::jog(laser::JogDirection::east, 10, 1000));
                ASSERT_TRUE(store.busy());
                listed(store, link, {});
                listed(store, link, {replugged(laser1, 21)});
                // The automatic choice is held back during the motion, so the replugged laser is
                // not chosen yet.
                EXPECT_EQ(store.port(), QString());
            },
            [](StudioStore& store, TestControllerLink& link) {
                // Releasing lets the jog finish. The held-back choice then takes laser1 and reads
                // it, which is the second reading after the first one at listing.
                link.release();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !store.busy(); }, 20000));
            },
            laser1.path, 2, foundText},
        {"a laser plugged in while the port it replaces was read is read once the reading ends",
            [&](StudioStore& store, TestControllerLink& link) {
                listed(store, link, {generic1});
                link.hold();
                store.inspect();
                // The port being read vanishes and a laser appears while that reading is held; the
                // laser waits until the reading has ended.
                listed(store, link, {});
                listed(store, link, {laser1});
                EXPECT_TRUE(store.inspecting());
            },
            [](StudioStore&, TestControllerLink& link) { link.release(); }, laser1.path, 2, foundText},
        {"back to USB the only port is preselected, from the listing delivered last",
            [&](StudioStore& store, TestControllerLink& link) {
                store.setWireless(true);
                listed(store, link, {generic1});
                // The link now has two ports, but the store has not received them, so the return
                // to USB uses the single-port listing it last received.
                link.setDevices({generic1, generic2}); // not delivered by the watch yet
            },
            [](StudioStore& store, TestControllerLink&) { store.setWireless(false); }, generic1.path, 0, portFoundText},
        {"clearing the port reads the laser the chosen port held back",
            [&](StudioStore& store, TestControllerLink& link) {
                listed(store, link, {generic1});
                store.inspect();
                ASSERT_TRUE(readingEnds(store));
                // A laser plugged in beside the chosen, already read generic1 does not replace it.
                listed(store, link, {generic1, laser1});
                EXPECT_EQ(store.port().toStdString(), generic1.path);
            },
            [](StudioStore& store, TestControllerLink&) { store.selectUSB(QString()); }, laser1.path, 2, foundText},
    };
    for (const Case& c : cases) {
        auto link = std::make_shared<TestControllerLink>();
        // Every USB reading answers with this report, so a successful reading ends in the found
        // message.
        link->setUSBReport(laser::ControllerReport{});
        StudioStore store(std::make_shared<kestrune::ScriptedPrompts>(), link);
        // holdBack sets up what holds the choice back, along with the listings behind it; end
        // removes it, after which the store must have made its choice.
        c.holdBack(store, *link);
        c.end(store, *link);
        ASSERT_TRUE(readingEnds(store)) << c.name;
        EXPECT_EQ(store.port().toStdString(), c.port) << c.name;
        EXPECT_EQ(link->readings(), c.readings) << c.name;
        EXPECT_EQ(store.inspectionMessage(), c.message) << c.name;
    }
}
