#include "estimating/EstimatingFixture.h"

#include "estimating/OpenProject.h"
#include "export/ProjectView.h"
#include "platform/IniFile.h"
#include "support/StatusTexts.h"

#include <QDir>

namespace {

class ProjectViewTest : public EstimatingTest {
protected:
    // Opens the worked example through the project dialog's logic.
    std::optional<TItemsShown> OpenWorkedExample() {
        TOpenProject open(State, Prompt);
        open.GetProject(QStringLiteral("worked example"));
        return Project.Open(open.OpenRec);
    }

    TStatusTexts View;
    TProjectView Project{State, Prompt, View};
};

// Opening shows the check list and no line items; each tick refreshes the
// line items of the ticked phases with their sums, and unticking all shows
// none again. Closing forgets the project's phases and line items.
TEST_F(ProjectViewTest, OpeningAndTickingShowTheLineItemsOfTheTickedPhases) {
    const std::optional<TItemsShown> opened = OpenWorkedExample();
    ASSERT_TRUE(opened);
    EXPECT_EQ(View.Texts.front(), QStringLiteral("Select Phase"));
    EXPECT_TRUE(State.Ostrane.ProjectOpen);
    ASSERT_EQ(Project.Checklist().Items().size(), 2u);
    const QString active = QStringLiteral("Project Worked Example Active, select for export.");
    EXPECT_EQ(opened->Status, active);
    EXPECT_FALSE(opened->Exportable);
    EXPECT_FALSE(opened->Reopened);
    EXPECT_FALSE(Project.LineItems().qryItems().Active());

    Project.Checklist().Items()[0].State = TPhaseState::Ticked;
    TItemsShown shown = Project.Refresh();
    EXPECT_EQ(State.App.ExportList, QStringList{QStringLiteral("12")});
    EXPECT_TRUE(shown.Exportable);
    EXPECT_TRUE(shown.Reopened);
    EXPECT_TRUE(shown.Status.startsWith(QStringLiteral("3 Line items ")))
        << shown.Status.toStdString();
    EXPECT_EQ(Project.LineItems().qryItems().RecordCount(), 3);

    Project.Checklist().SelectAll();
    EXPECT_TRUE(Project.Refresh().Status.startsWith(QStringLiteral("5 Line items ")));
    Project.Checklist().ClearAll();
    shown = Project.Refresh();
    EXPECT_EQ(shown.Status, active);
    EXPECT_FALSE(shown.Exportable);
    EXPECT_TRUE(State.App.ExportList.isEmpty());

    Project.Close();
    EXPECT_TRUE(Project.Checklist().Items().empty());
    EXPECT_FALSE(Project.LineItems().qryItems().Active());
    // Nothing chosen: the settings are saved and no project is opened.
    EXPECT_FALSE(Project.Open(TOpenRec{}));
}

// A line-item table that cannot be read any more shows its error and leaves
// nothing to export; an export history that cannot be read leaves the
// phases unmarked, as the export says what is wrong with it.
TEST_F(ProjectViewTest, UnreadableTablesAndHistoryAreShownAndOpenNothingToExport) {
    TIniFile ini(IniFileName(State.App));
    ini.WriteString(QStringLiteral("WORKEX"), QStringLiteral("MRU_PHASE"), QStringLiteral("12"));
    ini.UpdateFile();
    ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("/History")));
    WriteTestFile(Home + QStringLiteral("/History/history.sqlite"), QByteArray(4096, 'x'));
    ASSERT_TRUE(OpenWorkedExample());
    EXPECT_TRUE(Logged(QStringLiteral("Export history: ") + Home +
                       QStringLiteral("/History/history.sqlite: file is not a database")));
    EXPECT_EQ(Project.Checklist().Items()[0].State, TPhaseState::Grey);
    EXPECT_TRUE(Project.Checklist().Items()[0].ChangedSince.isEmpty());

    const QString folder = ProjectFolder(QStringLiteral("WORKEX"));
    for (const QString& name : QDir(folder).entryList({QStringLiteral("ostr_prd.*")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
    Prompt.ExpectMessage(QStringLiteral("Open error: Table does not exist: ") + folder +
                             QStringLiteral("/ostr_prd.db"),
                         TMsgType::Information, TMsgButtons::Ok);
    Project.Checklist().SelectAll();
    const TItemsShown shown = Project.Refresh();
    EXPECT_TRUE(shown.Status.isEmpty());
    EXPECT_FALSE(shown.Exportable);
}

} // namespace
