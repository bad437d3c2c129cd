/*
 * Tests AboutLines, which turns the application record and the Ostrane record into the
 * tab-separated lines of the about text. The lines cover folders, logging options, the open
 * project, the Horvane files and the export options. The fixture fills both records with one run's
 * values; each test changes a field or two and then checks whole lines or lines by index.
 */
#include "settings/AboutText.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

#include <gtest/gtest.h>

namespace {

// The records of a run with the clinic estimate open, milestone logging off.
class AboutText : public ::testing::Test {
protected:
    void SetUp() override {
        App.ExePath = "/opt/varnel";
        App.MyTemp = "/tmp/varnel";
        App.MyPriv = "/opt/varnel/Priv/varnel";
        App.Inbox = "/srv/horvane/HVNInbox";
        App.JobFile = "Job";
        App.SubJobsFile = "SubJobs";
        App.TasksFile = "Tasks";
        App.CollapseTasks = 1;
        App.AsPhases = true;
        App.ShowHeader = false;
        App.IncRefLog = true;
        Ostrane.DataPath = "/srv/estimates";
        Ostrane.UserName = "estimator";
        Ostrane.ProjectTitle = "Riverside Clinic Fit-out";
        Ostrane.ProjectPath = "/srv/estimates/Projects/RIVERSIDE";
        // Labels 1 to 8 are filled because milestone index i is shown with label i+1.
        for (int i = 1; i <= 8; ++i)
            Ostrane.Labels.Mile[i] = QString("Mile %1").arg(i);
    }

    TAppRec App;
    TOstraneRec Ostrane;
};

} // namespace

// Twenty-eight lines, each group opening with an empty line; the Ostrane group shows ExePath again
// as its Connect folder.
TEST_F(AboutText, ListsTheFoldersAndOptionsInForce) {
    const QStringList expected{"",
                               "Application",
                               "\tConnect\t/opt/varnel",
                               "\tTEMP\t/tmp/varnel",
                               "\tPRIV\t/opt/varnel/Priv/varnel",
                               "",
                               "Ostrane",
                               "\tConnect\t/opt/varnel",
                               "\tData\t/srv/estimates",
                               "\tUser\testimator",
                               "",
                               "Logging",
                               "\tInclude Milestones\tNo",
                               "\tInclude Reference\tYes",
                               "",
                               "My file",
                               "\tProject\tRiverside Clinic Fit-out",
                               "\tFolder\t/srv/estimates/Projects/RIVERSIDE",
                               "",
                               "Horvane",
                               "\tInbox\t/srv/horvane/HVNInbox",
                               "\tJobFile\tJob",
                               "\tSubJobs\tSubJobs",
                               "\tTaskFile\tTasks",
                               "",
                               "\tTasks sum by\tCategory",
                               "\tByPhase\t\tYes",
                               "\tShow Headers\tNo"};
    EXPECT_EQ(AboutLines(App, Ostrane), expected);
}

// With logging on, the milestone line is inserted at index 13 and the list grows to 29. Index 2
// shows "M3: Mile 3" and index 7 shows "M8: Mile 8", one above the index.
TEST_F(AboutText, TheMilestoneLineOnlyWithMilestoneLoggingOfAMilestone) {
    App.IncMileLog = true;
    App.MileIndex = 2;
    QStringList lines = AboutLines(App, Ostrane);
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines[12], "\tInclude Milestones\tYes");
    EXPECT_EQ(lines[13], "\tMilestone\t\tM3: Mile 3");
    EXPECT_EQ(lines[14], "\tInclude Reference\tYes");
    App.MileIndex = 7;
    EXPECT_EQ(AboutLines(App, Ostrane)[13], "\tMilestone\t\tM8: Mile 8");

    // Logging on without a milestone 0 to 7: no line, as with logging off.
    for (int index : {-1, 8}) {
        App.MileIndex = index;
        lines = AboutLines(App, Ostrane);
        EXPECT_EQ(lines.size(), 28) << index;
        EXPECT_EQ(lines[13], "\tInclude Reference\tYes") << index;
    }
}

// Only CollapseTasks 0, 1 and 2 have names; any other value, negative or too large, shows NA.
TEST_F(AboutText, TheGroupingByNameAndNAOutsideTheThree) {
    const std::pair<int, const char*> cases[] = {{0, "Library"}, {1, "Category"}, {2, "Activity"},
                                                 {3, "NA"},      {5, "NA"},       {-1, "NA"}};
    for (const auto& [collapse, name] : cases) {
        App.CollapseTasks = collapse;
        EXPECT_EQ(AboutLines(App, Ostrane)[25], QString("\tTasks sum by\t") + name) << collapse;
    }
}

// An empty value still keeps the tab after its label.
TEST_F(AboutText, EmptyValuesEndTheirLinesWithTheTab) {
    Ostrane.ProjectTitle.clear();
    Ostrane.ProjectPath.clear();
    Ostrane.UserName.clear();
    const QStringList lines = AboutLines(App, Ostrane);
    EXPECT_EQ(lines[9], "\tUser\t");
    EXPECT_EQ(lines[16], "\tProject\t");
    EXPECT_EQ(lines[17], "\tFolder\t");
}
