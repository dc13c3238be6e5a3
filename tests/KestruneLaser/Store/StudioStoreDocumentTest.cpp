/*
 * Tests StudioStore's document commands, with ScriptedPrompts answering alerts and panels from
 * queued answers and recording what was shown. The commands covered are replacing a project that
 * has unsaved changes, opening and saving .kslaser files, importing artwork and depth-map folders,
 * and exporting the current plan's G-code. The tests also cover how long a notice line lives, the
 * layer and calibration limits, and lettering edits that keep their letter size and stay on the
 * bed. When no answer is queued, an alert counts as dismissed and a panel as cancelled. The
 * fixture owns a temporary folder, the prompts, a store built on them, and a stop_source for plan
 * rebuilds. setProject installs a project as an unsaved edit, plan() rebuilds and waits for the
 * plan, and drainBackground waits for background imports to land.
 */
#include "KestruneLaser/Support/StoreTesting.hpp"

#include "KestruneLaser/Store/ScriptedPrompts.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/Advisor.hpp"

#include "Support/Failure.hpp"
#include "Support/ChildProcesses.hpp"
#include "Support/HostileImages.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

using kestrune::PlanInput;
using kestrune::Prompts;
using kestrune::ScriptedPrompts;
using kestrune::StudioStore;
using laser::test::failureOf;
using laser::test::limitMessage;
using namespace kestrune::test;
namespace fs = std::filesystem;

namespace {

// The unsaved-changes question and its buttons in the order shown. Index 0 keeps editing, index 1
// saves and index 2 closes without saving; the tests pick their answers by these indices.
const QString unsavedMessage = QStringLiteral("В проекте есть несохранённые изменения");
const QStringList unsavedButtons{QStringLiteral("Продолжить редактирование"), QStringLiteral("Сохранить"),
    QStringLiteral("Закрыть без сохранения")};

// The width and height on the bed (mm) of each outline of a layer, in the layer's order: the
// size of each letter as the user sees it.
std::vector<laser::Point> outlineSizes(const laser::Layer& layer)
{
    std::vector<laser::Point> sizes;
    for (const laser::Contour& contour : layer.contours) {
        // minmax by x returns the leftmost and rightmost points of the contour, and minmax by y
        // the lowest and highest.
        const auto [left, right] = std::ranges::minmax(contour.points, {}, &laser::Point::x);
        const auto [bottom, top] = std::ranges::minmax(contour.points, {}, &laser::Point::y);
        // The spans are multiplied by the layer's width and height, so the sizes follow the
        // layer's scale on the bed.
        sizes.push_back({(right.x - left.x) * layer.width, (top.y - bottom.y) * layer.height});
    }
    return sizes;
}

class StudioStoreDocumentTest : public testing::Test {
protected:
    // Gives the store a project with unsaved changes.
    void edit() { kestrune::test::setProject(store, projectWith({rectangleAt(5, 5)})); }

    // Encodes the test image as PNG and writes the bytes, so the import code reads a real file.
    void writeImage(const fs::path& path, const laser::test::TestImage& image)
    {
        laser::test::writeFile(path, laser::test::encodedImage(image, ".png"));
    }

    // An absent raster compares as an empty byte list, which lets tests compare optional rasters
    // by content.
    std::vector<std::uint8_t> bytesOf(const std::optional<laser::Raster>& raster)
    {
        if (!raster)
            return {};
        return {raster->pixels.begin(), raster->pixels.end()};
    }

    // Names are sorted because directory iteration order is unspecified.
    std::vector<std::string> entries(const fs::path& path)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    // Plans the current project and waits for the plan.
    void plan()
    {
        // Rebuilds from the project as it is now. The plan arrives later, so eventually polls
        // until plan() is non-null.
        store.rebuild(PlanInput::of(store.project()), planTask.get_token());
        ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
    }

    laser::test::TemporaryDirectory folder;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    // Declared after prompts, so prompts is already initialised when the store receives it; the
    // same ScriptedPrompts object then records what the store showed.
    StudioStore store{prompts};
    // Supplies the stop token for plan rebuilds; the fixture never requests a stop.
    std::stop_source planTask;
};

} // namespace

TEST_F(StudioStoreDocumentTest, UnchangedProjectIsReplacedWithoutAQuestion)
{
    // A fresh store has no edits, so replacing is allowed without any alert.
    EXPECT_TRUE(store.canReplaceProject());
    EXPECT_TRUE(prompts->alerts.empty());
}

TEST_F(StudioStoreDocumentTest, UnsavedChangesAskWithTheSafeButtonFirst)
{
    struct Case {
        std::optional<QString> answer;
        bool replaced;
    };
    // nullopt dismisses the alert, button 0 keeps editing and button 2 discards; only the last one
    // replaces the project.
    for (const Case& c : {Case{std::nullopt, false}, Case{unsavedButtons[0], false}, Case{unsavedButtons[2], true}}) {
        edit();
        // A notice and a status are set first so that the test can see which survive: a
        // replacement resets the status and clears the notice, while a refusal keeps the notice.
        store.setNotice(QStringLiteral("прежнее"));
        store.setStatus(QStringLiteral("Станок занят"));
        // Alerts are cleared for each case so that the single alert checked belongs to this
        // newProject call.
        prompts->alerts.clear();
        prompts->alertAnswers = {c.answer};
        store.newProject();

        ASSERT_EQ(prompts->alerts.size(), 1u);
        const auto& alert = prompts->alerts.front();
        EXPECT_EQ(alert.style, Prompts::AlertStyle::warning);
        EXPECT_EQ(alert.message, unsavedMessage);
        EXPECT_TRUE(alert.informativeText.isEmpty());
        EXPECT_EQ(alert.buttons, unsavedButtons);
        EXPECT_EQ(store.project().layers.empty(), c.replaced);
        EXPECT_EQ(store.hasUnsavedChanges(), !c.replaced);
        // None of these answers saves, so no save panel opens.
        EXPECT_TRUE(prompts->panels.empty());
        if (c.replaced) {
            EXPECT_FALSE(store.selected());
            EXPECT_EQ(store.status(), QStringLiteral("Готов к подготовке"));
            EXPECT_EQ(store.notice(), QString()) << "a notice goes with its document";
        } else {
            EXPECT_EQ(store.notice(), QStringLiteral("прежнее"));
        }
    }
}

TEST_F(StudioStoreDocumentTest, SaveAnswerReplacesOnlyWhenTheProjectWasWritten)
{
    edit();
    const laser::Project edited = store.project();
    prompts->alertAnswers = {QStringLiteral("Сохранить")};
    store.newProject(); // the save panel is cancelled
    EXPECT_EQ(store.project(), edited);
    // Only the save panel opened, and for a project that was never saved it proposes the default
    // project name.
    ASSERT_EQ(prompts->panels.size(), 1u);
    EXPECT_EQ(prompts->panels[0].kind, ScriptedPrompts::Panel::Kind::saveFile);
    EXPECT_EQ(prompts->panels[0].text, QStringLiteral("Проект.kslaser"));

    prompts->alertAnswers = {QStringLiteral("Сохранить")};
    // A path inside a folder that does not exist cannot be written, so the edited project is kept.
    prompts->panelAnswers = {folder / "missing" / "a.kslaser"};
    store.newProject(); // the write fails
    EXPECT_EQ(store.project(), edited);

    prompts->alertAnswers = {QStringLiteral("Сохранить")};
    prompts->panelAnswers = {folder / "a.kslaser"};
    store.newProject();
    EXPECT_TRUE(store.project().layers.empty());
    // The file loads back equal to the edited project, not to the new empty one.
    EXPECT_EQ(laser::Project::load(folder / "a.kslaser"), edited);
}

TEST_F(StudioStoreDocumentTest, OpenInstallsTheProjectAndSelectsItsFirstLayer)
{
    const laser::Project saved = projectWith({rectangleAt(5, 5), rectangleAt(50, 50)});
    saved.save(folder / "two.kslaser");
    store.setNotice(QStringLiteral("прежнее"));
    store.setStatus(QStringLiteral("Станок занят"));
    // Opening must issue a new preview request, so the old id is kept for comparison.
    const laser::Uuid request = store.previewRequest();
    prompts->panelAnswers = {folder / "two.kslaser"};

    store.openProject();
    ASSERT_EQ(prompts->panels.size(), 1u);
    EXPECT_EQ(prompts->panels[0].kind, ScriptedPrompts::Panel::Kind::openFile);
    EXPECT_EQ(prompts->panels[0].fileKind, Prompts::FileKind::project);
    EXPECT_EQ(store.project(), saved);
    // The checkpoint equals the loaded project, so the opened file has no unsaved changes.
    EXPECT_EQ(store.checkpoint(), saved);
    // The first layer is selected; the empty project below leaves nothing selected.
    EXPECT_EQ(store.selected(), saved.layers[0].id);
    EXPECT_NE(store.previewRequest(), request);
    EXPECT_EQ(store.status(), QStringLiteral("Готов к подготовке"));
    EXPECT_EQ(store.notice(), QString()) << "a notice goes with its document";

    // An empty project leaves nothing selected.
    laser::Project().save(folder / "empty.kslaser");
    prompts->panelAnswers = {folder / "empty.kslaser"};
    store.openProject();
    EXPECT_FALSE(store.selected());

    // A project named on the command line opens the same way, without a panel.
    store.openProject(folder / "two.kslaser");
    // Still two panels: a path given on the command line skips the panel.
    EXPECT_EQ(prompts->panels.size(), 2u);
    EXPECT_EQ(store.project(), saved);
    EXPECT_EQ(store.checkpoint(), saved);
    EXPECT_EQ(store.selected(), saved.layers[0].id);
}

TEST_F(StudioStoreDocumentTest, UnreadableProjectLeavesTheOpenOneAndSaysWhy)
{
    laser::Project().save(folder / "v2.kslaser");
    std::string text = laser::test::readFile(folder / "v2.kslaser");
    // The saved text must contain the version field. Its 11 characters (quote, 7 letters, quote,
    // colon and digit: 1 + 7 + 1 + 1 + 1) are replaced by version 2, which the loader must reject.
    const auto version = text.find("\"version\":1");
    ASSERT_NE(version, std::string::npos);
    text.replace(version, 11, "\"version\":2");
    laser::test::writeFile(folder / "v2.kslaser", text);
    // An unfinished object, an empty file and an object without fields each get their own parse
    // message, naming the position, the emptiness or the missing field.
    laser::test::writeFile(folder / "broken.kslaser", "{");
    laser::test::writeFile(folder / "empty.kslaser", "");
    laser::test::writeFile(folder / "object.kslaser", "{}");
    laser::Project longName = projectWith({rectangleAt(5, 5)});
    // The name is one character over maxTextLength. Saving still works, but loading reports the
    // overlong field by its path.
    longName.layers[0].name.assign(laser::Project::maxTextLength + 1, 'n');
    longName.save(folder / "long.kslaser");
    // A directory with the project extension, for the message asking for a regular file.
    fs::create_directory(folder / "folder.kslaser");
    // prefixOnly is false in every case, so each notice is compared whole.
    const struct {
        const char* file;
        QString notice;
        bool prefixOnly;
    } cases[] = {
        {"missing.kslaser", QStringLiteral("Нет такого файла или папки: missing.kslaser"), false},
        {"folder.kslaser", QStringLiteral("Выберите обычный файл"), false},
        {"v2.kslaser", QStringLiteral("Несовместимая версия или структура проекта"), false},
        {"broken.kslaser", QStringLiteral("Ошибка в данных проекта: строка 1, столбец 2: файл обрывается"), false},
        {"empty.kslaser", QStringLiteral("Ошибка в данных проекта: файл пуст"), false},
        {"object.kslaser", QStringLiteral("Ошибка в данных проекта: layers: нет обязательного поля"), false},
        {"long.kslaser", QStringLiteral("Ошибка в данных проекта: layers[0].name: строка длиннее 4096 символов"), false},
    };
    const laser::Project open = projectWith({rectangleAt(5, 5)});
    // The open project has unsaved changes, so each open first asks; the answer is discard, and
    // only then is the file read.
    kestrune::test::setProject(store, open);
    // Chosen in the open panel or named on the command line, the same messages.
    const std::function<void(const fs::path&)> opening[] = {
        [&](const fs::path& path) {
            prompts->panelAnswers = {path};
            store.openProject();
        },
        [&](const fs::path& path) { store.openProject(path); },
    };
    for (const auto& choose : opening) {
        for (const auto& c : cases) {
            // Discard is queued for every attempt, since the open project stays edited and each
            // opening asks again.
            prompts->alertAnswers = {unsavedButtons[2]};
            // The notice is cleared so that each expected notice comes from this attempt.
            store.setNotice(QString());
            choose(folder / c.file);
            // Every failure leaves the open project in place.
            EXPECT_EQ(store.project(), open) << c.file;
            if (c.prefixOnly)
                EXPECT_TRUE(store.notice().startsWith(c.notice)) << store.notice().toStdString();
            else
                EXPECT_EQ(store.notice(), c.notice) << c.file;
        }
    }
}

TEST_F(StudioStoreDocumentTest, OpenStopsWhenTheQuestionIsNotConfirmed)
{
    edit();
    const laser::Project edited = store.project();
    // No alert answer is queued, so the question counts as not confirmed and no open panel
    // follows.
    store.openProject();
    EXPECT_EQ(prompts->alerts.size(), 1u);
    EXPECT_TRUE(prompts->panels.empty());

    laser::Project().save(folder / "other.kslaser");
    // An open from the command line asks too, and stops the same way, leaving the edited project.
    store.openProject(folder / "other.kslaser");
    EXPECT_EQ(prompts->alerts.size(), 2u);
    EXPECT_EQ(store.project(), edited);
}

// The open panel shows ".kslaser" files and a desktop knows a project by that ending: a chosen
// name that lacks it gets it, so every project the studio saves is one it can open again.
TEST_F(StudioStoreDocumentTest, SaveCompletesTheChosenNameWithTheProjectExtension)
{
    // A name ending in .kslaser in any letter case is kept. Any other ending, other extensions
    // included, gets .kslaser appended.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"Заказ", "Заказ.kslaser"},
        {"Заказ без расширения", "Заказ без расширения.kslaser"},
        {"Заказ.kslaser", "Заказ.kslaser"},
        {"ЗАКАЗ.KSLASER", "ЗАКАЗ.KSLASER"},
        {"Заказ.v2", "Заказ.v2.kslaser"},
        {"Заказ.json", "Заказ.json.kslaser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // A folder per case, so the listing shows only this case's file.
        laser::test::TemporaryDirectory own;
        edit();
        prompts->panelAnswers = {own / c.chosen};
        EXPECT_TRUE(store.save());
        EXPECT_EQ(entries(own.path()), std::vector<std::string>{c.written});
        // A successful save moves the checkpoint to the saved project.
        EXPECT_EQ(store.checkpoint(), store.project());
        EXPECT_EQ(store.notice(), QStringLiteral("Сохранён ") + QString::fromUtf8(c.written));
        // The completed name did not exist before, so no replace question was asked.
        EXPECT_TRUE(prompts->alerts.empty());

        const laser::Project saved = store.project();
        // The project was just saved, so newProject asks nothing.
        store.newProject();
        store.openProject(own / c.written);
        EXPECT_EQ(store.project(), saved);
    }

    store.setNotice(QStringLiteral("прежнее"));
    // No panel answer remains, so the panel is cancelled and the earlier notice stays.
    EXPECT_FALSE(store.save()) << "cancelled";
    EXPECT_EQ(store.notice(), QStringLiteral("прежнее"));
}

// The panel asks before it replaces the file it was given; a file under the completed name must
// be asked about too, or typing "Заказ" would silently overwrite "Заказ.kslaser".
TEST_F(StudioStoreDocumentTest, SaveAsksBeforeReplacingAFileUnderTheCompletedName)
{
    const fs::path existing = folder / "Заказ.kslaser";
    const laser::Project other = projectWith({rectangleAt(70, 70), rectangleAt(90, 90)});
    other.save(existing);
    edit();
    const QString question = QStringLiteral("Файл «Заказ.kslaser» уже существует. Заменить его?");
    const QStringList buttons{QStringLiteral("Отмена"), QStringLiteral("Заменить")};

    store.setNotice(QStringLiteral("прежнее"));
    // The cancel button and a dismissed alert both refuse. The old file keeps the other project,
    // and the checkpoint stays behind the project.
    for (const std::optional<QString>& answer : {std::optional<QString>(QStringLiteral("Отмена")), std::optional<QString>()}) {
        prompts->panelAnswers = {folder / "Заказ"};
        prompts->alertAnswers = {answer};
        EXPECT_FALSE(store.save());
        EXPECT_EQ(laser::Project::load(existing), other);
        EXPECT_NE(store.checkpoint(), store.project());
        EXPECT_EQ(store.notice(), QStringLiteral("прежнее"));
    }
    // Two questions, one per attempt, each a warning with cancel as the first button.
    ASSERT_EQ(prompts->alerts.size(), 2u);
    EXPECT_EQ(prompts->alerts[0].style, Prompts::AlertStyle::warning);
    EXPECT_EQ(prompts->alerts[0].message, question);
    EXPECT_EQ(prompts->alerts[0].buttons, buttons);

    prompts->panelAnswers = {folder / "Заказ"};
    prompts->alertAnswers = {QStringLiteral("Заменить")};
    // Confirming replaces the file in place; the folder still holds only that file.
    EXPECT_TRUE(store.save());
    EXPECT_EQ(laser::Project::load(existing), store.project());
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"Заказ.kslaser"});
    EXPECT_EQ(store.notice(), QStringLiteral("Сохранён Заказ.kslaser"));

    // The name as chosen: the panel has asked already.
    edit();
    prompts->panelAnswers = {existing};
    EXPECT_TRUE(store.save());
    // The count stays at three: the confirmation above was the third alert, and this save asked
    // nothing.
    EXPECT_EQ(prompts->alerts.size(), 3u);
}

// Once the project came from a file or went to one, the save panels propose that file and the
// export its name with ".nc", both in its folder; a new project goes back to the bare names.
TEST_F(StudioStoreDocumentTest, SavePanelsProposeTheProjectsOwnFile)
{
    // The text proposed by the most recent panel.
    const auto proposed = [&] { return prompts->panels.back().text; };
    // Proposals show a path as its full string.
    const auto shown = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    const fs::path mine = folder / "Мой проект.kslaser";
    projectWith({rectangleAt(40, 40)}).save(mine);
    prompts->panelAnswers = {mine};
    store.openProject();
    EXPECT_EQ(store.documentPath(), mine);

    // With no answer queued the panel is cancelled, but its proposal is still recorded.
    EXPECT_FALSE(store.save()) << "cancelled";
    EXPECT_EQ(proposed(), shown(mine));
    // Export needs a plan, so one is built first.
    plan();
    store.exportGCode();
    EXPECT_EQ(proposed(), shown(folder / "Мой проект.nc"));

    // The typed name is completed with the project extension, and that file becomes the document's
    // path.
    prompts->panelAnswers = {folder / "Копия"};
    ASSERT_TRUE(store.save());
    // This second save's panel is cancelled; it shows that the proposals now follow the new file.
    EXPECT_FALSE(store.save());
    EXPECT_EQ(proposed(), shown(folder / "Копия.kslaser"));
    store.exportGCode();
    EXPECT_EQ(proposed(), shown(folder / "Копия.nc"));

    // A new project has no file, so the proposals fall back to the default names.
    store.newProject();
    EXPECT_FALSE(store.documentPath());
    EXPECT_FALSE(store.save());
    EXPECT_EQ(proposed(), QStringLiteral("Проект.kslaser"));
}

TEST_F(StudioStoreDocumentTest, FailedSaveKeepsTheUnsavedStateAndTheOldFile)
{
    laser::test::writeFile(folder / "old.kslaser", "прежний");
    edit();
    laser::Project unwritable = store.project();
    // An infinite power cannot be written. The save fails with a data error naming the field, and
    // the existing file at the chosen path keeps its old bytes.
    unwritable.layers[0].power = std::numeric_limits<double>::infinity();
    kestrune::test::setProject(store, unwritable);
    // Two answers: the first save takes the old file's path, the second the path inside a missing
    // folder.
    prompts->panelAnswers = {folder / "old.kslaser", folder / "missing" / "new.kslaser"};
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(store.notice().startsWith(QStringLiteral("Ошибка в данных проекта: layers[0].power")))
        << store.notice().toStdString();
    EXPECT_EQ(laser::test::readFile(folder / "old.kslaser"), "прежний");

    // The power is made finite, so the second save can fail only on the missing folder.
    store.updateLayer(unwritable.layers[0].id, [](laser::Layer& layer) { layer.power = 10; });
    EXPECT_FALSE(store.save());
    EXPECT_EQ(store.notice(), QStringLiteral("Нет такого файла или папки: new.kslaser"));
    EXPECT_TRUE(store.hasUnsavedChanges());
    // Neither failure left a new file or a partial file in the folder.
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"old.kslaser"});
}

TEST_F(StudioStoreDocumentTest, SaveWritesTheProjectAsItIsWhenThePanelCloses)
{
    edit();
    const laser::Uuid id = store.project().layers[0].id;
    // whileShown runs while the panel is open, and the edit it makes must reach the written file.
    prompts->whileShown = [&] { store.updateLayer(id, [](laser::Layer& layer) { layer.power = 33; }); };
    prompts->panelAnswers = {folder / "p.kslaser"};
    EXPECT_TRUE(store.save());
    EXPECT_EQ(laser::Project::load(folder / "p.kslaser").layers[0].power, 33);
    // The checkpoint is the project as written, so the edit made during the panel counts as saved.
    EXPECT_FALSE(store.hasUnsavedChanges());
}

TEST_F(StudioStoreDocumentTest, ArtworkGoesToTheReaderItsExtensionNames)
{
    // An upper-case .SVG still goes to the SVG reader, and its layer is there without draining
    // background work.
    laser::test::writeFile(folder / "Знак.SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm" viewBox="0 0 20 10"><rect x="0" y="0" width="20" height="10"/></svg>)");
    fs::copy_file(laser::test::dataPath("halves.heic"), folder / "photo.heic");
    const laser::Uuid request = store.previewRequest();
    prompts->panelAnswers = {folder / "Знак.SVG", folder / "photo.heic"};

    store.importArtwork();
    ASSERT_EQ(store.project().layers.size(), 1u);
    EXPECT_FALSE(store.project().layers[0].contours.empty());
    // The SVG layer has contours and no raster.
    EXPECT_FALSE(store.project().layers[0].raster);
    EXPECT_EQ(store.selected(), store.project().layers[0].id);
    EXPECT_NE(store.previewRequest(), request);

    // The HEIC import runs in the background and needs drainBackground before its raster layer
    // appears.
    store.importArtwork();
    drainBackground(store);
    ASSERT_EQ(store.project().layers.size(), 2u);
    EXPECT_TRUE(store.project().layers[1].raster);
    // The first panel asked for artwork files.
    EXPECT_EQ(prompts->panels[0].fileKind, Prompts::FileKind::artwork);

    // Bytes that are not an image: the import adds nothing, and the notice names the file.
    laser::test::writeFile(folder / "broken.png", "not an image");
    prompts->panelAnswers = {folder / "broken.png"};
    store.importArtwork();
    drainBackground(store);
    EXPECT_EQ(store.project().layers.size(), 2u);
    EXPECT_EQ(store.notice(),
        QStringLiteral("Изображение «broken.png» не удалось прочитать: файл повреждён или слишком сложен"));
}

TEST_F(StudioStoreDocumentTest, DepthMapFolderBecomesAReliefLayer)
{
    using laser::test::TestImage;
    const fs::path maps = folder / "Кружка";
    fs::create_directory(maps);
    TestImage source = TestImage::filled(4, 4, {90, 255});
    source.set(0, 0, {90, 0}); // one transparent pixel: the alpha becomes the mask
    writeImage(maps / "source.png", source);
    writeImage(maps / "depth.png", TestImage::filled(4, 4, {100}));
    writeImage(maps / "height.png", TestImage::filled(4, 4, {200}));
    // The same source read as plain artwork is the reference for the layer's raster, mask and
    // width.
    const laser::Layer imported = laser::Artwork::image(maps / "source.png");
    ASSERT_TRUE(imported.mask);

    prompts->panelAnswers = {maps};
    // The panel opens on folders, and its text lists the file names it expects.
    store.importTelvarMaps();
    drainBackground(store);
    ASSERT_EQ(prompts->panels.size(), 1u);
    EXPECT_EQ(prompts->panels[0].kind, ScriptedPrompts::Panel::Kind::openFolder);
    EXPECT_EQ(prompts->panels[0].text,
        QStringLiteral("Выберите папку с source.png, depth.png или height.png и необязательной mask.png из STL Telvar."));
    ASSERT_EQ(store.project().layers.size(), 1u);
    const laser::Layer& layer = store.project().layers[0];
    // The layer is named after the folder.
    EXPECT_EQ(layer.name, "Кружка");
    EXPECT_EQ(layer.operation, laser::Operation::grayscale);
    EXPECT_EQ(layer.relief, laser::ReliefOptions());
    EXPECT_EQ(layer.raster, imported.raster);
    EXPECT_EQ(layer.mask, imported.mask) << "no mask.png keeps the source's alpha";
    EXPECT_EQ(layer.width, imported.width);
    EXPECT_EQ(bytesOf(layer.depth), std::vector<std::uint8_t>(16, 100)) << "depth.png wins over height.png";
    EXPECT_EQ(store.selected(), layer.id);

    // With depth.png gone, height.png is read, and mask.png now replaces the source's alpha.
    fs::remove(maps / "depth.png");
    writeImage(maps / "mask.png", TestImage::filled(4, 4, {50}));
    prompts->panelAnswers = {maps / ""}; // a trailing separator names the same folder
    store.importTelvarMaps();
    drainBackground(store);
    ASSERT_EQ(store.project().layers.size(), 2u);
    EXPECT_EQ(store.project().layers[1].name, "Кружка");
    EXPECT_EQ(bytesOf(store.project().layers[1].depth), std::vector<std::uint8_t>(16, 200));
    EXPECT_EQ(bytesOf(store.project().layers[1].mask), std::vector<std::uint8_t>(16, 50));
}

TEST_F(StudioStoreDocumentTest, DepthMapFolderFailureAddsNothing)
{
    using laser::test::TestImage;
    const fs::path maps = folder / "maps";
    fs::create_directory(maps);
    prompts->panelAnswers = {maps};
    // An empty folder fails on the missing source first.
    store.importTelvarMaps();
    drainBackground(store);
    EXPECT_EQ(store.notice(), QStringLiteral("Нет такого файла или папки: source.png"));

    writeImage(maps / "source.png", TestImage::filled(4, 4, {90}));
    prompts->panelAnswers = {maps};
    // With only source.png present, the message names height.png, not depth.png.
    store.importTelvarMaps();
    drainBackground(store);
    EXPECT_EQ(store.notice(), QStringLiteral("Нет такого файла или папки: height.png"));
    EXPECT_TRUE(store.project().layers.empty());

    store.setNotice(QStringLiteral("прежнее"));
    store.importTelvarMaps(); // cancelled
    EXPECT_EQ(store.notice(), QStringLiteral("прежнее"));
}

// One image import at a time: while one runs, another import and a new or opened project are
// refused with a notice naming it, before any panel opens; the project stays as it is. Quitting
// is not refused, and the store going ends the helper at once.
TEST_F(StudioStoreDocumentTest, WhileAnImageIsImportedTheProjectStaysAndQuittingEndsTheImport)
{
    // A progressive JPEG large enough that its import is still running while the commands below
    // are tried.
    laser::test::writeFile(folder / "scans.jpg", laser::test::progressiveJpeg(12000, 13));
    laser::Project other;
    other.layers.push_back(laser::Layer::ellipse());
    other.save(folder / "other.kslaser");
    // No child process runs before the import, so the checks below see only the import's helper.
    ASSERT_EQ(laser::test::childProcesses(), "");
    // A store of its own, so that the test can destroy it while the import runs.
    auto importing = std::make_unique<StudioStore>(prompts);
    prompts->panelAnswers = {folder / "scans.jpg"};
    importing->importArtwork();
    // The document records the name of the file being imported.
    ASSERT_EQ(importing->document().importing, QStringLiteral("scans.jpg"));
    EXPECT_EQ(importing->notice(), QStringLiteral("Импорт «scans.jpg»…"));

    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"import", [&] { importing->importArtwork(); }},
        {"depth-map folder", [&] { importing->importTelvarMaps(); }},
        {"mask", [&] { importing->replaceImage(laser::Uuid::random(), StudioStore::LayerImage::mask); }},
        {"new project", [&] { importing->newProject(); }},
        {"open", [&] { importing->openProject(); }},
        {"open from the command line", [&] { importing->openProject(folder / "other.kslaser"); }},
    };
    // Each command is refused with the same notice before any panel opens, and the project stays
    // empty.
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        importing->setNotice({});
        // A panel answer is queued, so a panel opened by mistake would consume it and change the
        // project.
        prompts->panelAnswers = {folder / "other.kslaser"};
        c.command();
        EXPECT_EQ(importing->notice(),
            QStringLiteral("Идёт импорт «scans.jpg»: дождитесь его окончания или отмените его"));
        EXPECT_EQ(prompts->panels.size(), 1u) << "no panel opens";
        EXPECT_TRUE(importing->project().layers.empty());
    }

    // Quitting is allowed during an import.
    EXPECT_TRUE(importing->canQuit());
    ASSERT_TRUE(eventually([] { return !laser::test::childProcesses().empty(); })) << "the helper starts";
    // Destroying the store kills the helper and waits for it.
    importing.reset();
    EXPECT_EQ(laser::test::childProcesses(), "") << "the helper is killed and waited for as the store goes";
}

TEST_F(StudioStoreDocumentTest, ExportWritesTheCurrentAnchoredPlan)
{
    // Without a plan the export shows no panel.
    store.exportGCode();
    EXPECT_TRUE(prompts->panels.empty()) << "no plan, no panel";

    laser::Project project = projectWith({rectangleAt(40, 40)});
    // A centred job anchor, so the written G-code is the plan as positioned by the anchor.
    project.jobAnchor = laser::JobAnchor::center;
    kestrune::test::setProject(store, project);
    plan();
    prompts->panelAnswers = {folder / "job.nc"};
    store.exportGCode();
    ASSERT_EQ(prompts->panels.size(), 1u);
    // For a project with no file, the export panel proposes the default name.
    EXPECT_EQ(prompts->panels[0].text, QStringLiteral("Траектория.nc"));
    const std::string text = laser::test::readFile(folder / "job.nc");
    // The file holds the positioned plan's G-code, which equals its lines each ended by a newline.
    EXPECT_EQ(text, store.positionedPlan()->gcode());
    std::string joined;
    for (const auto& line : store.positionedPlan()->lines())
        joined += line + "\n";
    EXPECT_EQ(text, joined);
    EXPECT_EQ(store.notice(), QStringLiteral("Экспортирован job.nc"));

    // Edited after planning: nothing until the plan is current again.
    store.updateLayer(project.layers[0].id, [](laser::Layer& layer) { layer.power = 20; });
    store.exportGCode();
    EXPECT_EQ(prompts->panels.size(), 1u);
}

// The panel runs a nested event loop: an edit, a plan or a mask may land while it is open. The
// export writes what the user asked for, and says so.
TEST_F(StudioStoreDocumentTest, ExportWritesThePlanOfWhenThePanelOpened)
{
    // false: the edit is still unplanned when the panel closes. true: the edit's new plan has
    // already landed.
    for (const bool replanned : {false, true}) {
        SCOPED_TRACE(replanned ? "the edit's plan has landed" : "the edit is still being planned");
        kestrune::test::setProject(store, projectWith({rectangleAt(40, 40)}));
        plan();
        // The G-code as it stands when the panel opens is what must be written.
        const std::string asked = store.positionedPlan()->gcode();
        const laser::Uuid id = store.project().layers[0].id;
        prompts->whileShown = [&] {
            store.updateLayer(id, [](laser::Layer& layer) { layer.position = {60, 60}; });
            if (replanned)
                plan();
        };
        prompts->panelAnswers = {folder / "job.nc"};
        store.exportGCode();
        // Cleared so that later panels run nothing.
        prompts->whileShown = {};
        if (replanned) {
            // When the project was replanned the current plan really differs, so matching the old
            // text shows the export kept its own plan.
            ASSERT_NE(store.positionedPlan()->gcode(), asked);
        }
        EXPECT_EQ(laser::test::readFile(folder / "job.nc"), asked);
        EXPECT_EQ(store.notice(), QStringLiteral("Экспортирован job.nc"));
        // Removed so that the next iteration writes a new file.
        fs::remove(folder / "job.nc");
    }
}

TEST_F(StudioStoreDocumentTest, FailedExportLeavesNoFileBehind)
{
    kestrune::test::setProject(store, projectWith({rectangleAt(40, 40)}));
    plan();
    fs::create_directory(folder / "job.nc");
    prompts->panelAnswers = {folder / "job.nc"};
    store.exportGCode();
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"job.nc"});
    EXPECT_TRUE(fs::is_directory(folder / "job.nc"));
    EXPECT_FALSE(store.notice().isEmpty());
    EXPECT_FALSE(store.notice().startsWith(QStringLiteral("Экспортирован")));
    EXPECT_TRUE(store.notice().endsWith(QStringLiteral(": job.nc"))) << store.notice().toStdString();
}

// The notice line says what holds now: whatever speaks of a document goes with it, a command's
// failure (or note) with its next success, the export's line with the plan it wrote. Each case
// starts from a fresh store, writes a line, then does what should end it or leave it.
TEST_F(StudioStoreDocumentTest, NoticeEndsWithWhatItSpeaksOf)
{
    using laser::test::TestImage;
    const fs::path good = folder / "Знак.svg";
    const fs::path bad = folder / "Сломанный.svg";
    laser::test::writeFile(good, R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm" viewBox="0 0 20 10"><rect x="0" y="0" width="20" height="10"/></svg>)");
    laser::test::writeFile(bad, "<svg");
    const fs::path maps = folder / "Кружка";
    fs::create_directory(maps);
    writeImage(maps / "source.png", TestImage::filled(4, 4, {90}));
    writeImage(maps / "depth.png", TestImage::filled(4, 4, {100}));
    writeImage(folder / "depth.png", TestImage::filled(4, 4, {100}));
    const fs::path order = folder / "Заказ.kslaser";
    projectWith({rectangleAt(40, 40)}).save(order);
    const std::string line = "Ручная работа";

    // A fresh store per case, with its own prompts and plan token, so no notice carries over from
    // another case.
    struct Bench {
        std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
        StudioStore store{prompts};
        std::stop_source planTask;
        void plan()
        {
            store.rebuild(PlanInput::of(store.project()), planTask.get_token());
            ASSERT_TRUE(eventually([&] { return store.plan() != nullptr; }));
        }
        void exportTo(const fs::path& path)
        {
            plan();
            prompts->panelAnswers = {path};
            store.exportGCode();
        }
    };
    using Step = std::function<void(Bench&)>;
    // Step maker: queues the path as the panel answer, runs the import and waits for background
    // work.
    const auto importing = [](const fs::path& path) -> Step {
        return [path](Bench& b) {
            b.prompts->panelAnswers = {path};
            b.store.importArtwork();
            drainBackground(b.store);
        };
    };
    const auto importingMaps = [](const fs::path& path) -> Step {
        return [path](Bench& b) {
            b.prompts->panelAnswers = {path};
            b.store.importTelvarMaps();
            drainBackground(b.store);
        };
    };
    // Reads a depth map into the project's first layer.
    const auto readingDepth = [](const fs::path& path) -> Step {
        return [path](Bench& b) {
            b.prompts->panelAnswers = {path};
            b.store.replaceImage(b.store.project().layers[0].id, StudioStore::LayerImage::depth);
            drainBackground(b.store);
        };
    };
    // Exports the plan of a one-rectangle project to job.nc, which writes the export's line.
    const Step exported = [&](Bench& b) {
        kestrune::test::setProject(b.store, projectWith({rectangleAt(40, 40)}));
        b.exportTo(folder / "job.nc");
    };
    struct Case {
        const char* name;
        Step write; // writes the line
        Step then;
        bool stays; // the line written stays, else the notice is empty
    };
    const Case cases[] = {
        {"a save's line goes when another project is opened",
            [&](Bench& b) {
                kestrune::test::setProject(b.store, projectWith({rectangleAt(5, 5)}));
                b.prompts->panelAnswers = {folder / "Пустой.kslaser"};
                b.store.save();
            },
            [&](Bench& b) { b.store.openProject(order); }, false},
        {"the save the unsaved-changes question asked for goes with the project it saved",
            [&](Bench& b) {
                kestrune::test::setProject(b.store, projectWith({rectangleAt(5, 5)}));
                // Answering the question with save writes the edited project before replacement is
                // allowed, and that save writes its own line.
                b.prompts->alertAnswers = {QStringLiteral("Сохранить")};
                b.prompts->panelAnswers = {folder / "Пустой.kslaser"};
                EXPECT_TRUE(b.store.canReplaceProject());
            },
            [&](Bench& b) { b.store.openProject(order); }, false},
        {"a failed open goes with the next open that succeeds",
            [&](Bench& b) { b.store.openProject(folder / "нет.kslaser"); },
            [&](Bench& b) { b.store.openProject(order); }, false},
        {"a refused start goes with its project",
            [&](Bench& b) { b.store.start(StudioStore::RunMode::frame); },
            [&](Bench& b) { b.store.newProject(); }, false},
        {"the first line speaks of no document", [](Bench&) { },
            [&](Bench& b) { b.store.openProject(order); }, true},
        {"a failed import goes with the next import that succeeds", importing(bad), importing(good), false},
        {"a failed import stays through another command", importing(bad),
            [&](Bench& b) { b.store.add(rectangleAt(5, 5)); }, true},
        {"a failed import stays through a depth-map folder that succeeds", importing(bad), importingMaps(maps), true},
        {"a failed depth-map folder goes with the next that succeeds", importingMaps(folder / "нет"),
            importingMaps(maps), false},
        {"an unreadable depth map goes with the next that is read",
            [&](Bench& b) {
                // A raster layer to receive the depth map; the broken SVG path makes the depth
                // read fail.
                b.store.add(rasterLayer());
                readingDepth(bad)(b);
            },
            readingDepth(folder / "depth.png"), false},
        {"the layer limit goes with the next layer added",
            [&](Bench& b) {
                // 256 layers is the limit, so the next add is refused with the limit notice.
                kestrune::test::setProject(b.store, projectWith(std::vector<laser::Layer>(256, rectangleAt(5, 5))));
                b.store.add(rectangleAt(5, 5));
            },
            [&](Bench& b) {
                b.store.setSelected(b.store.project().layers[0].id);
                // Removing one layer makes room, so the add succeeds and the limit notice goes.
                b.store.removeSelected();
                b.store.add(rectangleAt(5, 5));
            },
            false},
        {"a refused duplicate goes with the next duplicate",
            [&](Bench& b) {
                laser::Layer mark = rectangleAt(5, 5);
                // A layer with an identification code, whose duplicate is refused.
                mark.identificationCode = "A1";
                kestrune::test::setProject(b.store, projectWith({mark, rectangleAt(50, 50)}));
                b.store.setSelected(mark.id);
                b.store.duplicateSelected();
            },
            [&](Bench& b) {
                // The layer without a code duplicates, and that clears the refusal.
                b.store.setSelected(b.store.project().layers[1].id);
                b.store.duplicateSelected();
            },
            false},
        {"a moved lettering's note goes with the next edit that stays in place",
            [&](Bench& b) {
                laser::Layer old = laser::Artwork::text(line);
                // At x = 240 the longer line would cross the right edge, so it is moved and a note
                // is written.
                old.position = {240, 10};
                kestrune::test::setProject(b.store, projectWith({old}));
                b.store.editLettering(laser::Artwork::text(line + " мастера"), old.id);
            },
            [&](Bench& b) {
                const laser::Layer& edited = b.store.project().layers[0];
                // The shorter edit fits where it is, so the note goes.
                b.store.editLettering(laser::Artwork::text(line + "!"), edited.id);
            },
            false},
        {"the export's line stays through an edit the planner does not read", exported,
            [&](Bench& b) {
                // The planner does not read the material, so the rebuilt plan is still the one
                // exported and its line stays.
                b.store.updateMachine([](laser::Machine& machine) { machine.material = "Фанера"; });
                b.plan();
            },
            true},
        {"the export's line goes with the plan it wrote", exported,
            [&](Bench& b) {
                // A power change alters the plan, so the export's line goes.
                b.store.updateLayer(b.store.project().layers[0].id, [](laser::Layer& layer) { layer.power = 20; });
                b.plan();
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        c.write(bench);
        const QString written = bench.store.notice();
        // Each write step must leave a non-empty notice, or the case would prove nothing.
        ASSERT_FALSE(written.isEmpty());
        c.then(bench);
        EXPECT_EQ(bench.store.notice(), c.stays ? written : QString()) << written.toStdString();
    }
}

TEST_F(StudioStoreDocumentTest, AddAcceptsTheTwoHundredFiftySixthLayerOnly)
{
    // 255 layers plus one makes 256, which is accepted.
    kestrune::test::setProject(store, projectWith(std::vector<laser::Layer>(255, rectangleAt(5, 5))));
    store.add(rectangleAt(10, 10));
    EXPECT_EQ(store.project().layers.size(), 256u);
    const laser::Uuid request = store.previewRequest();
    const auto selected = store.selected();
    // The 257th layer is refused with the limit message; the preview request and the selection are
    // untouched.
    store.add(rectangleAt(10, 10));
    EXPECT_EQ(store.project().layers.size(), 256u);
    EXPECT_EQ(store.notice().toStdString(), limitMessage);
    EXPECT_EQ(store.previewRequest(), request);
    EXPECT_EQ(store.selected(), selected);
}

TEST_F(StudioStoreDocumentTest, AddDesignAppendsInOneChangeWithinTheLimits)
{
    kestrune::test::setProject(store, projectWith(std::vector<laser::Layer>(250, rectangleAt(5, 5))));
    // 250 + 7 = 257 exceeds the limit, and an empty design gets the same message; neither changes
    // the project.
    EXPECT_EQ(failureOf([&] { store.addDesign(std::vector<laser::Layer>(7, rectangleAt(5, 5))); }), limitMessage);
    EXPECT_EQ(failureOf([&] { store.addDesign({}); }), limitMessage);
    EXPECT_EQ(store.project().layers.size(), 250u);

    std::vector<laser::Layer> design;
    for (int i = 0; i < 6; ++i)
        design.push_back(rectangleAt(5, 5));
    const laser::Uuid request = store.previewRequest();
    FieldSpy projectChanged(store, &StudioStore::Document::project);
    // Six layers make exactly 256. They arrive in one project change, the first new layer (index
    // 250) is selected, and no new preview is requested.
    store.addDesign(design);
    EXPECT_EQ(projectChanged.count(), 1);
    EXPECT_EQ(store.project().layers.size(), 256u);
    EXPECT_EQ(store.project().layers[250], design[0]);
    EXPECT_EQ(store.selected(), design[0].id);
    EXPECT_EQ(store.previewRequest(), request);
}

TEST_F(StudioStoreDocumentTest, AddDesignRefusesACodeAlreadyInTheProject)
{
    laser::Layer marked = rectangleAt(5, 5);
    marked.identificationCode = "";
    kestrune::test::setProject(store, projectWith({marked}));
    laser::Layer again = rectangleAt(5, 5);
    again.identificationCode = "";
    // The second new layer repeats the code of a project layer, so the whole design is refused.
    EXPECT_EQ(failureOf([&] { store.addDesign({rectangleAt(5, 5), again}); }), "Этот код уже есть в текущем проекте.");
    EXPECT_EQ(store.project().layers.size(), 1u);

    // New layers are not compared with each other.
    laser::Layer first = rectangleAt(5, 5);
    first.identificationCode = "KS-1";
    laser::Layer second = first;
    second.id = laser::Uuid::random();
    // The same code twice among the new layers is accepted, giving three layers.
    store.addDesign({first, second});
    EXPECT_EQ(store.project().layers.size(), 3u);
}

TEST_F(StudioStoreDocumentTest, EditedLetteringKeepsItsLetterSizeAndEditingBackRestoresIt)
{
    // The dedication preset's text as the sheet lays it out in its cartouche, edited to one
    // letter and back, and to a longer line.
    const laser::Lettering dedication{"С благодарностью\nи тёплыми пожеланиями", "Georgia-Italic", true, true};
    laser::Layer old = laser::Artwork::text(dedication);
    old.position = {11, 10};
    old.power = 35;
    old.name = "Надпись";
    kestrune::test::setProject(store, projectWith({rectangleAt(5, 5), old}));
    store.setSelected(old.id);
    const laser::Uuid request = store.previewRequest();
    const QString notice = store.notice();
    // Gives layer 1 a new body in the same style and checks that its lettering and contours come
    // from the fresh layer. It returns a copy, so later edits do not change it.
    const auto edit = [&](std::string body) {
        laser::Lettering lettering = dedication;
        lettering.body = std::move(body);
        const laser::Layer fresh = laser::Artwork::text(lettering);
        store.editLettering(fresh, old.id);
        const laser::Layer& edited = store.project().layers[1];
        EXPECT_EQ(edited.lettering, fresh.lettering);
        EXPECT_EQ(edited.contours, fresh.contours);
        return edited;
    };

    // The edited layer keeps the old layer's centre to within 1e-9 mm.
    const auto centred = [&](const laser::Layer& edited) {
        EXPECT_NEAR(edited.position.x + edited.width / 2, old.position.x + old.width / 2, 1e-9);
        EXPECT_NEAR(edited.position.y + edited.height / 2, old.position.y + old.height / 2, 1e-9);
    };
    // The first line alone: on the bed, every letter of it is as wide and as tall as it was
    // above the second line (to a hundredth of a millimetre: the curves are flattened anew).
    const laser::Layer firstLine = edit("С благодарностью");
    centred(firstLine);
    const std::vector<laser::Point> lineLetters = outlineSizes(firstLine);
    const std::vector<laser::Point> oldLetters = outlineSizes(old);
    ASSERT_FALSE(lineLetters.empty());
    // The first line alone has fewer outlines than both lines together, and its outlines come
    // first in the old layer, so the sizes are compared index by index.
    ASSERT_LT(lineLetters.size(), oldLetters.size());
    for (std::size_t i = 0; i < lineLetters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lineLetters[i].x, oldLetters[i].x, 0.01);
        EXPECT_NEAR(lineLetters[i].y, oldLetters[i].y, 0.01);
    }

    const laser::Layer letter = edit("Я");
    centred(letter);
    // A single letter makes a much narrower block that is still taller than a third of the old
    // one.
    EXPECT_LT(letter.width, old.width / 4);
    EXPECT_GT(letter.height, old.height / 3) << "one line of the same letters";
    // Going back to the original body restores position and size to a hundredth of a millimetre.
    const laser::Layer back = edit(dedication.body);
    centred(back);
    EXPECT_NEAR(back.position.x, old.position.x, 0.01);
    EXPECT_NEAR(back.position.y, old.position.y, 0.01);
    EXPECT_NEAR(back.width, old.width, 0.01);
    EXPECT_NEAR(back.height, old.height, 0.01);
    EXPECT_EQ(store.notice(), notice) << "nothing to say while the text stays on the bed";

    // Twice as long about the old centre would cross the bed's left edge: the line keeps its
    // letter size and moves right.
    const laser::Layer longer = edit("С благодарностью\nи тёплыми пожеланиями от всей мастерской");
    // The longer body is over one and a half times as wide as the old block.
    EXPECT_GT(longer.width, old.width * 1.5);
    EXPECT_EQ(longer.position.x, 0);
    EXPECT_EQ(store.notice(), QStringLiteral("Надпись сдвинута, чтобы не выходить за рабочее поле."));

    const laser::Layer& edited = store.project().layers[1];
    // The layer keeps its id, name and power, stays selected, and no new preview is requested.
    EXPECT_EQ(edited.id, old.id);
    EXPECT_EQ(edited.name, "Надпись");
    EXPECT_EQ(edited.power, 35);
    EXPECT_EQ(store.selected(), old.id);
    EXPECT_EQ(store.previewRequest(), request);

    // The same text again changes nothing.
    const laser::Project unchanged = store.project();
    store.editLettering(laser::Artwork::text(*edited.lettering), old.id);
    EXPECT_EQ(store.project(), unchanged);
}

TEST_F(StudioStoreDocumentTest, EditedLetteringStaysOnTheBed)
{
    // A 300 × 200 mm bed. The old line is 50 mm long; the new one would be about nine times
    // as long at that letter size, or only a little longer beside the bed's right edge.
    const std::string line = "Ручная работа";
    // Nine copies of the line, separated by spaces.
    std::string long_ = line;
    for (int i = 0; i < 8; ++i)
        long_ += " " + line;
    const struct {
        const char* name;
        laser::Point position;
        std::string body;
        QString notice;
        bool shrunk;
    } cases[] = {
        {"over the bed", {11, 10}, long_, QStringLiteral("Надпись не помещалась на рабочем поле и уменьшена до его размеров."), true},
        {"beside the right edge", {240, 10}, line + " мастера", QStringLiteral("Надпись сдвинута, чтобы не выходить за рабочее поле."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        laser::Layer old = laser::Artwork::text(line);
        old.position = c.position;
        kestrune::test::setProject(store, projectWith({old}));
        store.setNotice({});
        const laser::Layer fresh = laser::Artwork::text(c.body);
        store.editLettering(fresh, old.id);
        const laser::Layer& edited = store.project().layers[0];
        EXPECT_EQ(store.notice(), c.notice);
        EXPECT_GE(edited.position.x, 0);
        EXPECT_GE(edited.position.y, 0);
        EXPECT_LE(edited.position.x + edited.width, 300 + 1e-9);
        EXPECT_LE(edited.position.y + edited.height, 200 + 1e-9);
        EXPECT_NEAR(edited.width / edited.height, fresh.width / fresh.height, 1e-9) << "the letters keep their shape";
        // The typesetting extents give millimetres per unit before and after the edit, so letter
        // sizes can be compared.
        const laser::Artwork::Extent before = laser::Artwork::textExtent(*old.lettering);
        const laser::Artwork::Extent after = laser::Artwork::textExtent(*fresh.lettering);
        const double letterSize = old.height / before.height; // mm per typesetting unit
        const double editedSize = edited.height / after.height;
        if (c.shrunk) {
            // The new line's width at the old letter size is its typeset width times the old
            // millimetres per unit of width. It exceeds the bed's 300 mm, so the line must shrink.
            const double atLetterSize = after.width * old.width / before.width;
            EXPECT_GT(atLetterSize, 423);
            EXPECT_NEAR(edited.width, 300, 1e-9);
            // The scale factor equals 300 / atLetterSize, so the line spans exactly the bed's
            // width.
            EXPECT_NEAR(editedSize / letterSize, 300 / atLetterSize, 1e-9);
        } else {
            // Not shrunk: the line is pushed left until its right edge meets 300 mm, and the
            // letter size is unchanged.
            EXPECT_NEAR(edited.position.x + edited.width, 300, 1e-9);
            EXPECT_NEAR(editedSize, letterSize, 1e-12);
        }
    }

    // A lettering the user left partly off the bed may stay where it was.
    laser::Layer off = laser::Artwork::text(line);
    off.position = {280, 10};
    kestrune::test::setProject(store, projectWith({off}));
    store.setNotice({});
    // Starting at 280 mm, partly off the bed, the edit gives no notice, though the layer's x still
    // ends below 280.
    store.editLettering(laser::Artwork::text(line + "!"), off.id);
    EXPECT_TRUE(store.notice().isEmpty());
    EXPECT_LT(store.project().layers[0].position.x, 280);
}

TEST_F(StudioStoreDocumentTest, LetteringOfAGoneOrMarkedLayerCannotBeEdited)
{
    laser::Layer marked = laser::Artwork::text("КОД");
    marked.identificationCode = "KS-1";
    kestrune::test::setProject(store, projectWith({marked}));
    const laser::Layer fresh = laser::Artwork::text("Новое");
    const std::string refused = "Выбранная надпись недоступна для редактирования.";
    // A layer with an identification code and an unknown id get the same refusal, and the layer
    // stays as it was.
    EXPECT_EQ(failureOf([&] { store.editLettering(fresh, marked.id); }), refused);
    EXPECT_EQ(failureOf([&] { store.editLettering(fresh, laser::Uuid::random()); }), refused);
    EXPECT_EQ(store.project().layers[0], marked);
}

TEST_F(StudioStoreDocumentTest, TraceSwitchesTheSourceOffAndSelectsTheContours)
{
    const laser::Layer source = rasterLayer();
    kestrune::test::setProject(store, projectWith({source}));
    const laser::Layer traced = rectangleAt(5, 5);
    store.addTrace(traced, source.id);
    ASSERT_EQ(store.project().layers.size(), 2u);
    // The traced source is switched off, and the contours are appended and selected.
    EXPECT_FALSE(store.project().layers[0].enabled);
    EXPECT_EQ(store.project().layers[1], traced);
    EXPECT_EQ(store.selected(), traced.id);
    EXPECT_EQ(store.notice(), QStringLiteral("Контуры добавлены. Исходный растр выключен, чтобы не прожигать его дважды."));

    // An unknown source id adds nothing, and the notice says the source is gone.
    store.addTrace(rectangleAt(5, 5), laser::Uuid::random());
    EXPECT_EQ(store.project().layers.size(), 2u) << "a vanished source adds nothing";
    EXPECT_EQ(store.notice(), QStringLiteral("Исходный слой удалён, контуры не добавлены."));

    kestrune::test::setProject(store, projectWith(std::vector<laser::Layer>(256, source)));
    // With 256 layers the trace is refused before the source is touched, so the source stays
    // enabled.
    store.addTrace(traced, source.id);
    EXPECT_EQ(store.project().layers.size(), 256u);
    EXPECT_TRUE(store.project().layers[0].enabled);
    EXPECT_EQ(store.notice().toStdString(), limitMessage);
}

TEST_F(StudioStoreDocumentTest, CalibrationIsSavedOnlyAfterConfirmationAndBelowFiveHundred)
{
    laser::Project project = projectWith({rectangleAt(5, 5)});
    project.machine.laser = laser::LaserModel::sculpfunS30;
    project.machine.material = "Фанера";
    project.machine.thickness = 3;
    // 499 calibrations leave room for exactly one more.
    project.calibration = std::vector<laser::Calibration>(499);
    kestrune::test::setProject(store, project);
    const laser::Layer& layer = project.layers[0];

    // No answer is queued, so the question counts as dismissed and nothing is saved.
    store.addCalibration(layer);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    const auto& alert = prompts->alerts[0];
    EXPECT_EQ(alert.message, QStringLiteral("Сохранить параметры удачной пробы?"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("Подтвердите, что вы осмотрели результат на указанном материале."));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сохранить пробу")}));
    EXPECT_EQ(store.project(), project) << "dismissed";

    // Cancel comes first, then two confirmations for the next two calls.
    prompts->alertAnswers = {QStringLiteral("Отмена"), QStringLiteral("Сохранить пробу"), QStringLiteral("Сохранить пробу")};
    store.addCalibration(layer);
    EXPECT_EQ(store.project(), project);
    store.addCalibration(layer);
    // The confirmed sample is the 500th, and it holds the machine's material and the layer's
    // power.
    ASSERT_EQ(store.project().calibration->size(), 500u);
    const laser::Calibration& saved = store.project().calibration->back();
    EXPECT_EQ(saved.material, "Фанера");
    EXPECT_EQ(saved.power, layer.power);
    EXPECT_EQ(store.notice(), QStringLiteral("Проба добавлена в проект"));

    // A 501st sample is confirmed, then refused with the limit message.
    store.addCalibration(layer);
    EXPECT_EQ(store.project().calibration->size(), 500u);
    EXPECT_EQ(store.notice().toStdString(), limitMessage);
}

TEST_F(StudioStoreDocumentTest, RefusedSampleLeavesTheProjectAndShowsTheAdvisorsMessage)
{
    const laser::Project project = projectWith({rectangleAt(5, 5)});
    kestrune::test::setProject(store, project);
    prompts->alertAnswers = {QStringLiteral("Сохранить пробу")};
    // The advisor refuses this project's sample, and the notice is exactly the advisor's failure
    // text.
    store.addCalibration(project.layers[0]);
    EXPECT_EQ(store.project(), project);
    EXPECT_EQ(store.notice().toStdString(), failureOf([&] { laser::Advisor::sample(project, project.layers[0]); }));

    // A missing list becomes a list of one.
    laser::Project complete = project;
    complete.machine.laser = laser::LaserModel::diode5;
    complete.machine.material = "Кожа";
    complete.machine.thickness = 2;
    // With laser, material and thickness set, the sample is accepted.
    kestrune::test::setProject(store, complete);
    prompts->alertAnswers = {QStringLiteral("Сохранить пробу")};
    store.addCalibration(complete.layers[0]);
    ASSERT_TRUE(store.project().calibration);
    EXPECT_EQ(store.project().calibration->size(), 1u);
}
