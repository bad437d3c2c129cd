/*
 * Tests the phase checklist: the filter text built from phase ids, the text shown for each item,
 * and the bookkeeping that moves items between ticked, grey and unticked as the export list is
 * built and done phases are saved. It also tests opening a project, which fills the checklist and
 * reads the project's settings from the ini file. TProgressView records every progress call an
 * open makes, so the whole sequence of maxima and positions can be compared as one string.
 */
#include "EstimatingFixture.h"

#include "estimating/OpenProject.h"
#include "estimating/PhaseChecklist.h"
#include "estimating/ProjectOpen.h"
#include "estimating/StatusView.h"
#include "platform/IniFile.h"

namespace {

// The progress an open reports, as "max <n>" and positions.
class TProgressView : public TStatusView {
public:
    // Status text is ignored; only the progress calls are recorded.
    void ShowStatus(const QString&) override {}
    void SetProgressMaximum(int maximum) override { Progress << QString("max %1").arg(maximum); }
    void SetProgressPosition(int position) override { Progress << QString::number(position); }
    QStringList Progress;
};

} // namespace

// An empty list gives an empty filter, not "()". Each id gets its own parentheses, and the parts
// are joined with " OR ".
TEST(PhaseFilterText, JoinsOnePhaseComparisonPerIdWithOr) {
    const struct {
        QStringList Ids;
        QString Filter;
    } cases[] = {
        {{}, ""},
        {{"12"}, "(PhaseID=12)"},
        {{"12", "15", "31"}, "(PhaseID=12) OR (PhaseID=15) OR (PhaseID=31)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhaseFilterText(c.Ids), c.Filter) << c.Ids.join(',').toStdString();
}

// A description that is present but empty keeps " - " followed by nothing, which leaves two spaces
// before the count. Only a missing description (nullopt) drops the dash.
TEST(PhaseChecklist, ItemTextKeepsTheDashForAnEmptyDescriptionOnly) {
    EXPECT_EQ(TPhaseChecklist::ItemText("Walls", QString("Exterior walls"), 12),
              "Walls - Exterior walls (12) lines");
    EXPECT_EQ(TPhaseChecklist::ItemText("Walls", QString(), 0), "Walls -  (0) lines");
    EXPECT_EQ(TPhaseChecklist::ItemText("Walls", std::nullopt, 3), "Walls (3) lines");
}

// MarkDonePhases greys the items whose id text is in the list and ignores ids that match no item,
// such as 99. RebuildExportList returns the ticked ids in list order. SaveDonePhases returns both
// ticked and grey ids and turns ticked items grey, so the next rebuild is empty. SelectAll ticks
// grey items too, and ClearAll unticks every item.
TEST(PhaseChecklist, StatesFollowTheExportBookkeeping) {
    TPhaseChecklist list;
    for (qint64 id : {12, 15, 31, 40})
        list.Items().push_back({"P", "P", id, TPhaseState::Unticked, {}});
    list.MarkDonePhases({"15", "99", "040"}); // "040" is not the decimal text of 40
    EXPECT_EQ(list.Items()[1].State, TPhaseState::Grey);
    EXPECT_EQ(list.Items()[3].State, TPhaseState::Unticked);

    list.Items()[0].State = TPhaseState::Ticked;
    list.Items()[3].State = TPhaseState::Ticked;
    EXPECT_EQ(list.RebuildExportList(), QStringList({"12", "40"}));
    // Ticked and grey in list order; 99 is dropped; the ticked ones turn grey.
    EXPECT_EQ(list.SaveDonePhases(), QStringList({"12", "15", "40"}));
    EXPECT_TRUE(list.RebuildExportList().isEmpty());

    list.SelectAll();
    EXPECT_EQ(list.RebuildExportList(), QStringList({"12", "15", "31", "40"}));
    list.ClearAll();
    for (const TPhaseItem& item : list.Items())
        EXPECT_EQ(item.State, TPhaseState::Unticked);
}

// UpdateFile writes the settings to disk before the open, which reads them back from the file.
// MRU_PHASE "12,99" greys phase 12; 99 matches no item but stays in MRUPhases. No item is ticked,
// so the export list stays empty.
TEST_F(EstimatingTest, OpeningAProjectFillsTheChecklistAndItsSettings) {
    TIniFile ini(IniFileName(State.App));
    ini.WriteString("WORKEX", "JOBNUMBER", "1207");
    ini.WriteString("WORKEX", "MRU_PHASE", "12,99");
    ini.UpdateFile();

    TOpenProject open(State, Prompt);
    open.GetProject("worked example");
    TPhaseChecklist list;
    TProgressView view;
    OpenChosenProject(State, open.OpenRec, list, Prompt, view);

    // Each table read counts up to its records; the bar is then emptied.
    EXPECT_EQ(view.Progress.join(' '), "max 2 2 max 5 5 0");
    EXPECT_TRUE(State.Ostrane.ProjectOpen);
    EXPECT_EQ(State.Ostrane.ProjectTitle, "Worked Example");
    EXPECT_EQ(State.Ostrane.ProjectShortName, "WORKEX");
    EXPECT_EQ(State.Ostrane.ProjectPath, ProjectFolder("WORKEX"));
    EXPECT_EQ(State.App.JobNumber, "1207");
    EXPECT_EQ(State.App.MRUPhases, QStringList({"12", "99"}));
    ASSERT_EQ(list.Items().size(), 2u);
    EXPECT_EQ(list.Items()[0].Text, "A100 - Foundation (3) lines");
    EXPECT_EQ(list.Items()[0].PhaseId, 12);
    EXPECT_EQ(list.Items()[0].State, TPhaseState::Grey);
    EXPECT_EQ(list.Items()[1].Text, "B200 - Framing (2) lines");
    EXPECT_EQ(list.Items()[1].State, TPhaseState::Unticked);
    EXPECT_TRUE(State.App.ExportList.isEmpty());
    EXPECT_TRUE(Logged("Project Open       = Worked Example"));
}

// Deleting every phase.* file makes the table open fail. A warning naming the folder is shown,
// progress still ends at 0, the project is marked closed and the list stays empty.
TEST_F(EstimatingTest, ChecklistOfAProjectWithoutTablesWarnsAndClosesTheProject) {
    const QString folder = ProjectFolder("WORKEX");
    for (const QString& name : QDir(folder).entryList({"phase.*"}, QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + "/" + name));
    TOpenRec rec{true, folder, "WORKEX", "Worked Example"};
    Prompt.ExpectMessage("Table open error @ " + folder + "\r\n\r\n Check path in Edit|Preferences",
                         TMsgType::Warning, TMsgButtons::Ok);
    TPhaseChecklist list;
    TProgressView view;
    OpenChosenProject(State, rec, list, Prompt, view);
    EXPECT_EQ(view.Progress.back(), "0");
    EXPECT_FALSE(State.Ostrane.ProjectOpen);
    EXPECT_TRUE(list.Items().empty());
}
