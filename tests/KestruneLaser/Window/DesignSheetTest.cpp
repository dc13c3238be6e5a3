/*
 * Tests how the window opens the engraving and tracing sheets, and what saving or cancelling them
 * does to the project and to the Studio's preview and design state. choosePreset drives the menu
 * of the toolbar's lettering button and returns the sheet that became visible. Each test works on
 * a shown TestWindow whose store holds the project, and closes the sheets it opens with reject.
 */
#include "TestWindow.hpp"

#include "KestruneLaser/Sheets/EngravingSheet.hpp"
#include "KestruneLaser/Sheets/TraceSheet.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "KestruneLaser/Support/StudioStoreAccess.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Chooses an item of the toolbar's "Надписи" menu and returns the sheet it opened.
EngravingSheet* choosePreset(test::TestWindow& bench, const QString& title)
{
    // Every action whose text matches is triggered. With no match nothing opens, and the function
    // ends up returning null.
    for (QAction* action : bench.find<QPushButton>("lettering")->menu()->actions()) {
        if (action->text() == title)
            action->trigger();
    }
    // Processes pending events first, so whatever the trigger posted has run before the search.
    QCoreApplication::processEvents();
    // Sheets from earlier choices can remain children after they are rejected, so only the visible
    // one counts as the sheet just opened.
    const auto sheets = bench.window.findChildren<EngravingSheet*>();
    for (EngravingSheet* sheet : sheets) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

class DesignSheetTest : public ::testing::Test {
protected:
    // The window is shown so that isVisible checks on its children mean something: a child of a
    // hidden window is never visible.
    void SetUp() override { bench.window.show(); }
    test::TestWindow bench;
};

TEST_F(DesignSheetTest, APresetOpensTheSheetEachTimeItIsChosen)
{
    Studio& studio = bench.studio();
    // The QPointer turns null if the sheet is destroyed, so ASSERT_TRUE also checks that the sheet
    // still exists.
    QPointer<EngravingSheet> sheet = choosePreset(bench, QStringLiteral("Дарственная…"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preset(), EngravingPreset::dedication);
    EXPECT_FALSE(sheet->editing());
    EXPECT_TRUE(studio.designSheetShown());
    EXPECT_EQ(studio.designPreset(), EngravingPreset::dedication);
    // Cancelling clears the Studio's design flag and adds no layer to the project, which starts
    // empty.
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(studio.designSheetShown());
    EXPECT_TRUE(bench.store.project().layers.empty());

    // Choosing the same preset a second time must open a sheet again.
    EngravingSheet* again = choosePreset(bench, QStringLiteral("Дарственная…"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->preset(), EngravingPreset::dedication);
    again->reject();
}

TEST_F(DesignSheetTest, SavingShowsTheWorkspaceForSeveralLayersAndTheArtworkForOne)
{
    Studio& studio = bench.studio();
    // Starting in the toolpath preview makes the switch after saving observable.
    studio.setPreview(PreviewMode::toolpath);
    // The dedication: a frame, the text and an ornament.
    EngravingSheet* sheet = choosePreset(bench, QStringLiteral("Дарственная…"));
    ASSERT_NE(sheet, nullptr);
    // Saving the dedication preset unchanged adds more than one layer, and several layers switch
    // the preview to the workspace.
    sheet->findChild<QPushButton*>(QStringLiteral("save"))->click();
    ASSERT_GT(bench.store.project().layers.size(), 1u);
    EXPECT_EQ(studio.preview(), PreviewMode::workspace);
    EXPECT_FALSE(studio.designSheetShown());

    // An inscription alone.
    const std::size_t before = bench.store.project().layers.size();
    // An inscription with body text saves exactly one layer, and a single layer switches the
    // preview to the artwork instead.
    sheet = choosePreset(bench, QStringLiteral("Надпись…"));
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("body"))->setPlainText(QStringLiteral("Мастер"));
    sheet->findChild<QPushButton*>(QStringLiteral("save"))->click();
    EXPECT_EQ(bench.store.project().layers.size(), before + 1);
    EXPECT_EQ(studio.preview(), PreviewMode::artwork);
}

TEST_F(DesignSheetTest, ARefusedSaveKeepsTheSheetAndTheWindowAsTheyWere)
{
    Studio& studio = bench.studio();
    // The project is filled to maxLayers rectangles so the sheet's save has no room. The preview
    // is set to toolpath so the test can show it stays there.
    laser::Project full;
    for (std::size_t index = 0; index < laser::Project::maxLayers; ++index)
        full.layers.push_back(laser::Layer::rectangle());
    kestrune::test::setProject(bench.store, full);
    studio.setPreview(PreviewMode::toolpath);

    QPointer<EngravingSheet> sheet = choosePreset(bench, QStringLiteral("Оборот изделия…"));
    ASSERT_TRUE(sheet);
    // A refused save leaves the sheet open with an error and the layer count at the maximum. The
    // preview and the design flag are untouched.
    sheet->findChild<QPushButton*>(QStringLiteral("save"))->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->error().isEmpty());
    EXPECT_EQ(bench.store.project().layers.size(), laser::Project::maxLayers);
    EXPECT_EQ(studio.preview(), PreviewMode::toolpath);
    EXPECT_TRUE(studio.designSheetShown());
    sheet->reject();
}

// The inspector's buttons open the engraving sheet for its layer and the tracing sheet.
TEST_F(DesignSheetTest, TheInspectorOpensTheSheetsOfItsLayer)
{
    // Looks up an inspector button by its exact text, or returns null.
    auto button = [&](const QString& text) -> QPushButton* {
        for (QPushButton* each : bench.find("layerInspector")->findChildren<QPushButton*>()) {
            if (each->text() == text)
                return each;
        }
        return nullptr;
    };
    // Once a text layer is added, the inspector offers the text button. The sheet it opens edits
    // that layer: editing() is true and its draft carries the same lettering.
    laser::Layer lettering = laser::Artwork::text("Дом");
    bench.store.add(lettering);
    QPushButton* editText = button(QStringLiteral("Изменить текст и шрифт…"));
    ASSERT_NE(editText, nullptr);
    editText->click();
    QCoreApplication::processEvents();
    auto* sheet = bench.window.findChild<EngravingSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->editing());
    EXPECT_EQ(sheet->draft().lettering, lettering.lettering);
    // Not the sheet of a new design: the window's design state stays as it was.
    EXPECT_FALSE(bench.studio().designSheetShown());
    sheet->reject();

    // Sixteen values of 40 fill a 4 by 4 raster. A layer built on it gets the tracing button
    // instead, and that button opens a TraceSheet.
    laser::Raster raster{4, 4, std::vector<std::uint8_t>(16, 40)};
    bench.store.add(laser::Layer("Фото", 20, 20, {}, raster));
    QPushButton* trace = button(QStringLiteral("Векторизовать изображение…"));
    ASSERT_NE(trace, nullptr);
    trace->click();
    QCoreApplication::processEvents();
    auto* tracing = bench.window.findChild<TraceSheet*>();
    ASSERT_NE(tracing, nullptr);
    EXPECT_TRUE(tracing->isVisible());
    tracing->reject();
}

} // namespace
} // namespace kestrune
