/*
 * Tests of the studio store's observable rules. They cover what a fresh store reports and how the
 * wireless endpoint is built from the typed host and port. They check that signals go out only on
 * real change, and how one operation announces its changed records and fields to slots, including
 * nested ones. They also check how layer and machine edits behave, how optical watts and the laser
 * model interact, and that texts past the project's length bound are refused. Every test builds
 * its own store, drives it through public setters or the setProject access helper, and observes it
 * through getters, QSignalSpy, connected lambdas and FieldSpy, which counts announcements naming
 * one field.
 */
#include "KestruneLaser/Support/StoreTesting.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using kestrune::StudioStore;
using kestrune::test::FieldSpy;

// A new store has no selection, no endpoint and no pending request, uses port 23 and reports
// nothing unsaved.
TEST(StudioStoreTest, FreshStoreHasNoEndpointSelectionOrRequest)
{
    StudioStore store;
    EXPECT_FALSE(store.selectedIndex());
    EXPECT_FALSE(store.endpoint());
    EXPECT_FALSE(store.machineReady());
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("USB · не подключён"));
    EXPECT_FALSE(store.engravingRequest());
    EXPECT_EQ(store.tcpPort(), 23);
    EXPECT_TRUE(store.home());
    EXPECT_FALSE(store.hasUnsavedChanges());
}

// The wireless endpoint exists only once a host is set, and the host is used exactly as typed,
// leading space included.
TEST(StudioStoreTest, WirelessEndpointNeedsAHostTakenAsTyped)
{
    StudioStore store;
    store.setWireless(true);
    EXPECT_FALSE(store.endpoint());
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · не подключён"));
    store.setHost(QStringLiteral(" 10.0.0.5"));
    EXPECT_EQ(store.endpoint(), laser::Endpoint::tcp(" 10.0.0.5", 23));
    EXPECT_EQ(store.connectionTitle(), QStringLiteral("Wi‑Fi · проверьте"));

    // A port typed beyond the range of int does not wrap into a usable one (2^32 + 23 is not 23).
    store.setTcpPort((std::int64_t{1} << 32) + 23);
    // The host is kept while the unusable port becomes -1 in the endpoint.
    EXPECT_EQ(store.endpoint(), laser::Endpoint::tcp(" 10.0.0.5", -1));
    // A negative port is treated the same way as an overflowing one.
    store.setTcpPort(-5);
    EXPECT_EQ(store.endpoint(), laser::Endpoint::tcp(" 10.0.0.5", -1));
}

// Setting a value equal to the current one emits nothing, and a real change emits its own record
// signal plus the general changed signal.
TEST(StudioStoreTest, SignalsGoOutOnlyOnRealChange)
{
    StudioStore store;
    QSignalSpy notice(&store, &StudioStore::noticeChanged);
    QSignalSpy changed(&store, &StudioStore::changed);
    QSignalSpy connection(&store, &StudioStore::connectionChanged);
    // The notice is set to the value it already has, so no signal may follow.
    store.setNotice(store.notice());
    EXPECT_EQ(notice.count(), 0);
    store.setNotice(QStringLiteral("другое"));
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(connection.count(), 0);
    // The host belongs to the connection record, so only now does connectionChanged fire.
    store.setHost(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(connection.count(), 1);
}

TEST(StudioStoreTest, AnOperationAnnouncesEachChangedRecordOnceAndTellsWhichFieldsChanged)
{
    using Document = StudioStore::Document;
    using Record = StudioStore::Record;
    StudioStore store;
    QSignalSpy document(&store, &StudioStore::documentChanged);
    QSignalSpy planning(&store, &StudioStore::planningChanged);
    QSignalSpy notice(&store, &StudioStore::noticeChanged);
    QSignalSpy changed(&store, &StudioStore::changed);
    std::vector<std::string> seen;
    // The slot records what the outer announcement names, then starts a nested operation from
    // inside it and records again.
    QObject::connect(&store, &StudioStore::documentChanged, [&] {
        seen.push_back(std::string("document:") + (store.announces(&Document::project) ? "project " : "")
            + (store.announces(&Document::selected) ? "selected " : "") + (store.announces(Record::planning) ? "planning" : ""));
        // A slot's own operation is announced on its own, and the outer announcement stays.
        store.setNotice(QStringLiteral("из слота"));
        seen.push_back(std::string("after:") + (store.announces(&Document::project) ? "project " : "")
            + (store.announces(&StudioStore::Notice::notice) ? "notice" : ""));
    });
    QObject::connect(&store, &StudioStore::noticeChanged, [&] {
        seen.push_back(std::string("notice:") + (store.announces(&StudioStore::Notice::notice) ? "notice " : "")
            + (store.announces(Record::document) ? "document" : ""));
    });

    // The single noticeChanged comes from the slot's nested setNotice, and changed fires twice,
    // once for the document announcement and once for the nested notice one.
    store.add(laser::Layer::rectangle()); // the project, the selection and the preview request
    EXPECT_EQ(document.count(), 1);
    EXPECT_EQ(planning.count(), 0);
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    // Inside the document announcement, project and selected are named but planning is not. The
    // nested notice announcement names only notice, not document. Back in the outer slot, project
    // is still named and notice is not.
    EXPECT_EQ(seen, (std::vector<std::string>{"document:project selected ", "notice:notice ", "after:project "}));
    // Once every announcement has returned, announces reports false for any name.
    EXPECT_FALSE(store.announces(Record::document, Record::notice)) << "nothing outside an announcement";
}

// What a batch changed is asked of a record or a whole field: a part of a field (whose address
// lies inside it) or a value anywhere else cannot be named at all.
template <typename... Name>
concept Announceable = requires(const StudioStore& store, Name... names) { store.announces(names...); };
// announces accepts a record, or a pointer to a Document field, alone or mixed in one call.
static_assert(Announceable<StudioStore::Record>);
static_assert(Announceable<decltype(&StudioStore::Document::project), StudioStore::Record>);
static_assert(!Announceable<const laser::Machine&>, "a part of a field");
static_assert(!Announceable<decltype(&laser::Project::machine)>, "a member of a field's type");
static_assert(!Announceable<const laser::Project&>, "a field by its address");
static_assert(!Announceable<decltype(&StudioStore::project)>, "a getter");

// Editing a part of the project (the machine) or a project setting (the job anchor) announces the
// whole project field and the document record, and neither selected nor run.
TEST(StudioStoreTest, AnEditOfAPartOfAFieldAnnouncesTheWholeField)
{
    using Document = StudioStore::Document;
    using Record = StudioStore::Record;
    StudioStore store;
    std::vector<std::string> seen;
    QObject::connect(&store, &StudioStore::changed, [&] {
        seen.push_back(std::string(store.announces(&Document::project) ? "project " : "")
            + (store.announces(Record::document) ? "document " : "") + (store.announces(&Document::selected) ? "selected " : "")
            + (store.announces(Record::run) ? "run" : ""));
    });
    store.updateMachine([](laser::Machine& machine) { machine.material = "Фанера"; });
    store.setJobAnchor(laser::JobAnchor::center);
    EXPECT_EQ(seen, (std::vector<std::string>{"project document ", "project document "}));
}

// updateLayer finds its layer by id. It emits nothing when the edit leaves the layer equal, and
// ignores an id no layer has.
TEST(StudioStoreTest, UpdateLayerEditsByIdAndIgnoresAGoneLayer)
{
    StudioStore store;
    laser::Project project;
    laser::Layer first;
    first.id = laser::Uuid::random();
    laser::Layer second;
    second.id = laser::Uuid::random();
    project.layers = {first, second};
    kestrune::test::setProject(store, project);
    store.setSelected(second.id);
    // The request is taken while the second layer is selected, so edits to the first layer serve
    // as a control.
    const auto request = store.engravingRequest();

    FieldSpy spy(store, &StudioStore::Document::project);
    store.updateLayer(first.id, [](laser::Layer& layer) { layer.power = 42; });
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(store.project().layers[0].power, 42);
    EXPECT_EQ(store.engravingRequest(), request) << "editing another layer leaves the request equal";

    // Assigning the power its own value leaves the project equal, so no announcement follows.
    store.updateLayer(second.id, [](laser::Layer& layer) { layer.power = layer.power; });
    EXPECT_EQ(spy.count(), 1) << "no change, no signal";
    store.updateLayer(laser::Uuid::random(), [](laser::Layer& layer) { layer.power = 1; });
    EXPECT_EQ(spy.count(), 1);
    // Editing the selected layer does change the request, and the project now counts as unsaved.
    store.updateLayer(second.id, [](laser::Layer& layer) { layer.power = 7; });
    EXPECT_NE(store.engravingRequest(), request);
    EXPECT_TRUE(store.hasUnsavedChanges());
}

// setOpticalWatts stores values above zero, even small ones like 0.01. Zero, negative and NaN
// values clear the watts instead. The chosen model stays, and each case starts from 12 W, so
// exactly one change is announced.
TEST(StudioStoreTest, OpticalWattsAreStoredOnlyAboveZero)
{
    const double nan = std::nan("");
    const struct {
        double typed;
        std::optional<double> stored;
    } cases[] = {{7.5, 7.5}, {0.01, 0.01}, {0, std::nullopt}, {-3, std::nullopt}, {nan, std::nullopt}};
    for (const auto& c : cases) {
        StudioStore store;
        store.updateMachine([](laser::Machine& machine) {
            machine.laser = laser::LaserModel::diode20;
            machine.customWatts = 12;
        });
        FieldSpy spy(store, &StudioStore::Document::project);
        store.setOpticalWatts(c.typed);
        EXPECT_EQ(store.project().machine.customWatts, c.stored) << c.typed;
        EXPECT_EQ(store.project().machine.laser, laser::LaserModel::diode20);
        EXPECT_EQ(spy.count(), 1) << "one change";
    }
}

// Choosing a different model, including no model, clears the typed watts in the same single
// change. Choosing the model already set keeps 12 W and announces nothing.
TEST(StudioStoreTest, AnotherLaserModelDropsTheTypedWatts)
{
    using laser::LaserModel;
    const struct {
        std::optional<LaserModel> before;
        std::optional<LaserModel> chosen;
        std::optional<double> wattsAfter;
    } cases[] = {
        {LaserModel::diode20, LaserModel::diode10, std::nullopt},
        {LaserModel::diode20, std::nullopt, std::nullopt}, // no model is a choice too
        {std::nullopt, LaserModel::custom, std::nullopt},
        {LaserModel::diode20, LaserModel::diode20, 12}, // the same model changes nothing
        {std::nullopt, std::nullopt, 12},
    };
    for (const auto& c : cases) {
        StudioStore store;
        store.updateMachine([&](laser::Machine& machine) {
            machine.laser = c.before;
            machine.customWatts = 12;
        });
        FieldSpy spy(store, &StudioStore::Document::project);
        store.chooseLaser(c.chosen);
        EXPECT_EQ(store.project().machine.laser, c.chosen);
        EXPECT_EQ(store.project().machine.customWatts, c.wattsAfter);
        // Cases where before equals chosen are the ones expected to leave the project untouched.
        EXPECT_EQ(spy.count(), c.before == c.chosen ? 0 : 1) << "model and watts in one change";
    }
}

// The store writes no text the project file could not read back.
TEST(StudioStoreTest, TextsBeyondTheProjectBoundAreNotTaken)
{
    // A text of exactly bound characters is accepted, while one of bound + 1 is refused.
    const std::size_t bound = laser::Project::maxTextLength;
    StudioStore store;
    laser::Project project;
    project.layers = {laser::Layer::rectangle()};
    kestrune::test::setProject(store, project);
    const laser::Uuid id = project.layers[0].id;

    store.updateLayer(id, [&](laser::Layer& layer) { layer.name.assign(bound, 'n'); });
    EXPECT_EQ(store.project().layers[0].name.size(), bound);
    // The whole edit is refused, so the name keeps its previous bound-length value.
    store.updateLayer(id, [&](laser::Layer& layer) { layer.name.assign(bound + 1, 'n'); });
    EXPECT_EQ(store.project().layers[0].name.size(), bound);
    // A lettering whose text is over the bound is not taken, so the layer stays without one.
    store.updateLayer(id, [&](laser::Layer& layer) { layer.lettering = laser::Lettering{std::string(bound + 1, 'b'), "", false, false}; });
    EXPECT_FALSE(store.project().layers[0].lettering);

    // A material over the bound leaves the machine's material unset.
    store.updateMachine([&](laser::Machine& machine) { machine.material = std::string(bound + 1, 'm'); });
    EXPECT_FALSE(store.project().machine.material);

    laser::Layer named = laser::Layer::ellipse();
    named.name.assign(bound + 1, 'n');
    // add refuses the over-long layer, keeps one layer and shows the limit error's description as
    // the notice. addDesign throws that error instead.
    store.add(named);
    EXPECT_EQ(store.project().layers.size(), 1u);
    EXPECT_EQ(store.notice(), QString::fromStdString(laser::LaserError::limit().errorDescription()));
    EXPECT_THROW(store.addDesign({named}), laser::LaserError);

    // An over-long host is dropped and the host stays empty, while one of exactly bound characters
    // is kept.
    store.setHost(QString(qsizetype(bound + 1), QLatin1Char('h')));
    EXPECT_TRUE(store.host().isEmpty());
    store.setHost(QString(qsizetype(bound), QLatin1Char('h')));
    EXPECT_EQ(store.host().size(), qsizetype(bound));
}
