#include "LaserCore/Model/Machine.hpp"
#include "LaserCore/Model/Project.hpp"

#include <gtest/gtest.h>

using namespace laser;

TEST(MachineTest, ModelNameAndRatedWatts)
{
    Machine machine;
    EXPECT_EQ(machine.modelName(), "");
    EXPECT_FALSE(machine.ratedWatts());

    machine.laser = LaserModel::diode20;
    EXPECT_EQ(machine.ratedWatts(), 20);
    EXPECT_EQ(machine.modelName(), "Диодный GRBL \u00B7 20 Вт");
    machine.customWatts = 7.5;
    EXPECT_EQ(machine.ratedWatts(), 7.5);

    machine.laser = LaserModel::custom;
    machine.customWatts.reset();
    EXPECT_FALSE(machine.ratedWatts());
    EXPECT_EQ(machine.modelName(), "");
    machine.customModel = "  Мой лазер \n";
    EXPECT_EQ(machine.modelName(), "Мой лазер");
    machine.customModel = "\u00A0\u2003Мой лазер\u2028";
    EXPECT_EQ(machine.modelName(), "Мой лазер");
}

TEST(LaserModelTest, CatalogueTitlesAndRawValues)
{
    EXPECT_EQ(LaserModel(LaserModel::diode5).title(), "Диодный GRBL · 5 Вт");
    EXPECT_EQ(LaserModel(LaserModel::sculpfunS30ProMax).title(), "SCULPFUN S30 Pro Max");
    EXPECT_EQ(LaserModel(LaserModel::custom).title(), "Своя модель GRBL");
    EXPECT_FALSE(LaserModel(LaserModel::custom).watts());
    EXPECT_EQ(LaserModel(LaserModel::diode40).watts(), 40);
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
    EXPECT_EQ(Project(), Project());
    Project project;
    project.jobAnchor = JobAnchor::center;
    EXPECT_NE(project, Project());
    EXPECT_EQ(Project::maxFileBytes, 33'554'432);
}
