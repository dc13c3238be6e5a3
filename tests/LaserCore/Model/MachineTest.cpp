/*
 * Checks Machine's model name, rated watts and power-to-PWM rule, the LaserModel catalogue with
 * its raw values and loose name matching, and Project equality and lookup of layers by id. A
 * Machine's customWatts takes precedence over the catalogue rating. Names are trimmed of Unicode
 * white space, not only ASCII white space.
 */
#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Model/Project.hpp"

#include <gtest/gtest.h>

#include <utility>

using namespace laser;

TEST(MachineTest, ModelNameAndRatedWatts)
{
    Machine machine;
    // A fresh machine has no laser, so it has an empty name and no watts.
    EXPECT_EQ(machine.modelName(), "");
    EXPECT_FALSE(machine.ratedWatts());

    machine.laser = LaserModel::diode20;
    EXPECT_EQ(machine.ratedWatts(), 20);
    EXPECT_EQ(machine.modelName(), "Диодный GRBL \u00B7 20 Вт");
    // customWatts overrides the catalogue rating.
    machine.customWatts = 7.5;
    EXPECT_EQ(machine.ratedWatts(), 7.5);

    machine.laser = LaserModel::custom;
    // A custom laser has no rating of its own, so without customWatts there is none.
    machine.customWatts.reset();
    EXPECT_FALSE(machine.ratedWatts());
    EXPECT_EQ(machine.modelName(), "");
    machine.customModel = "  Мой лазер \n";
    EXPECT_EQ(machine.modelName(), "Мой лазер");
    // A non-breaking space, an em space and a line separator are trimmed as well.
    machine.customModel = "\u00A0\u2003Мой лазер\u2028";
    EXPECT_EQ(machine.modelName(), "Мой лазер");
}

// The one rule from a layer's power to the S word: the golden G-code holds S3 for 0.35 % of 1000,
// which 0.35 × 1000 / 100 (exactly 3.5) would round to 4.
TEST(MachineTest, PWMOfAPowerInPercent)
{
    struct Case {
        double percent;
        std::int64_t maxPWM;
        std::int64_t pwm;
    };
    // 33.3 % of 255 is 84.915, which rounds to 85; 100 % of 65535 shows the full 16-bit range is
    // reachable.
    const Case cases[] = {
        {0.35, 1000, 3},
        {0, 1000, 0},
        {100, 1000, 1000},
        {10, 1000, 100},
        {50.05, 1000, 500}, // 500.49999…
        {50.06, 1000, 501},
        {50, 1, 1}, // an exact half rounds away from zero
        {49.9, 1, 0},
        {100, 65535, 65535},
        {33.3, 255, 85},
    };
    for (const Case& c : cases) {
        Machine machine;
        machine.maxPWM = c.maxPWM;
        EXPECT_EQ(machine.pwm(c.percent), c.pwm) << c.percent << " % of " << c.maxPWM;
    }
}

TEST(LaserModelTest, CatalogueTitlesAndRawValues)
{
    EXPECT_EQ(LaserModel(LaserModel::diode5).title(), "Диодный GRBL · 5 Вт");
    EXPECT_EQ(LaserModel(LaserModel::sculpfunS30ProMax).title(), "SCULPFUN S30 Pro Max");
    EXPECT_EQ(LaserModel(LaserModel::custom).title(), "Своя модель GRBL");
    EXPECT_FALSE(LaserModel(LaserModel::custom).watts());
    EXPECT_EQ(LaserModel(LaserModel::diode40).watts(), 40);
    // fromRawValue is case-sensitive.
    EXPECT_FALSE(LaserModel::fromRawValue("SculpfunS30"));
    for (LaserModel model : LaserModel::allCases)
        EXPECT_EQ(LaserModel::fromRawValue(model.rawValue()), model);
}

TEST(LaserModelTest, ExactCatalogMatch)
{
    struct Case {
        const char* text;
        std::optional<LaserModel> model;
    };
    // Matching ignores letter case and treats any run of white space as one space, but extra
    // words, the generic titles and empty text match nothing.
    const Case cases[] = {
        {"sculpfun  S30 PRO", LaserModel::sculpfunS30Pro},
        {" sculpfun\ts30  pro", LaserModel::sculpfunS30Pro},
        {"SCULPFUN S30", LaserModel::sculpfunS30},
        {"SCULPFUN\nS30 Pro Max", LaserModel::sculpfunS30ProMax},
        {"SCULPFUN S30 Pro Max 20W", std::nullopt},
        {"Своя модель GRBL", std::nullopt},
        {"Диодный GRBL · 5 Вт", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaserModel::exactCatalogMatch(c.text), c.model) << c.text;
}

TEST(ProjectTest, NewProjectsAreEqual)
{
    // Default projects compare equal, so constructing one draws no random values.
    EXPECT_EQ(Project(), Project());
    Project project;
    project.jobAnchor = JobAnchor::center;
    EXPECT_NE(project, Project());
    // The cap is 32 MiB.
    EXPECT_EQ(Project::maxFileBytes, 33'554'432);
}

TEST(ProjectTest, FindsTheFirstLayerOfAnID)
{
    Project project;
    project.layers = {Layer::rectangle(), Layer::ellipse(), Layer::rectangle()};
    // Two layers share an id, so the lookups show that the first one wins.
    project.layers[2].id = project.layers[1].id;
    const Uuid shared = project.layers[1].id;

    EXPECT_EQ(project.indexOf(project.layers[0].id), 0u);
    EXPECT_EQ(project.indexOf(shared), 1u);
    EXPECT_EQ(project.find(shared), &project.layers[1]);
    // The const overload points at the same element.
    EXPECT_EQ(std::as_const(project).find(shared), &project.layers[1]);
    EXPECT_FALSE(project.indexOf(Uuid::random()));
    EXPECT_EQ(project.find(Uuid::random()), nullptr);
    project.find(shared)->name = "найден";
    EXPECT_EQ(project.layers[1].name, "найден");
    EXPECT_EQ(Project().find(shared), nullptr);
}
