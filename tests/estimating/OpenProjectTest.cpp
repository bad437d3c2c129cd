/*
 * Tests TOpenProject against the sample space. The areas covered are finding a title in the
 * project list regardless of case, finding the System and Projects folders regardless of case,
 * building the recent project spaces from a registry file, and activating, searching and
 * confirming the project list. The last test switches to another project space. A failed list
 * query is shown as an Information message made of a head, the title, the folder and the engine's
 * own text, and that text is also logged; the tests get the engine text by running the same query
 * themselves. Rows marked as reserved libraries never count as projects.
 */
#include "EstimatingFixture.h"

#include "db/format/ParadoxTable.h"
#include "estimating/OpenProject.h"
#include "estimating/OstraneSystem.h"
#include "varnel-sample/SampleProject.h"

#include <QDir>

TEST_F(EstimatingTest, GetProjectFindsTheTitleWithoutRegardToCase) {
    TOpenProject open(State, Prompt);
    open.GetProject("WORKED example");
    EXPECT_TRUE(open.OpenRec.Selected);
    EXPECT_EQ(open.OpenRec.LongName, "Worked Example");
    EXPECT_EQ(open.OpenRec.ShortName, "WORKEX");
    EXPECT_EQ(open.OpenRec.ProjectPath, ProjectFolder("WORKEX"));
    // The lookup closes its query once it has its answer.
    EXPECT_FALSE(open.qryProjects().Active());
    EXPECT_TRUE(open.IsProjectHere("riverside clinic fit-out"));

    // Unknown titles and the reserved library row clear the choice.
    for (const QString title : {"Harbour Warehouse", "Standard Library", ""}) {
        // Choosing a real project first shows that each bad title actually clears a previous
        // choice.
        open.GetProject("Worked Example");
        open.GetProject(title);
        EXPECT_FALSE(open.OpenRec.Selected) << title.toStdString();
        EXPECT_TRUE(open.OpenRec.LongName.isEmpty());
        EXPECT_FALSE(open.IsProjectHere(title));
    }
}

// A project space copied from a system whose folder names ignore case.
TEST_F(EstimatingTest, FoldersOfTheProjectSpaceAreFoundWithoutRegardToCase) {
    // These renames change only the letter case of the folders on disk.
    ASSERT_TRUE(QDir(Space).rename("System", "system"));
    ASSERT_TRUE(QDir(Space).rename("Projects", "PROJECTS"));
    ASSERT_TRUE(QDir(Space + "/PROJECTS").rename("WORKEX", "Workex"));

    TOpenProject open(State, Prompt);
    // The folder is returned as it is spelled on disk, not in its usual spelling.
    EXPECT_EQ(open.SystemFolder(), Space + "/system");
    open.GetProject("Worked Example");
    EXPECT_TRUE(open.OpenRec.Selected);
    // ShortName comes from the project list, while the path uses the folder's spelling on disk.
    EXPECT_EQ(open.OpenRec.ShortName, "WORKEX");
    EXPECT_EQ(open.OpenRec.ProjectPath, Space + "/PROJECTS/Workex");

    // Looking up the user's full name also finds the lower-case system folder.
    FillmyUser(State, Prompt);
    EXPECT_EQ(State.Ostrane.FullName, "Dana Whitfield");
}

TEST_F(EstimatingTest, ATitleWhoseFolderIsMissingIsListedButNotChosen) {
    // The title stays in the list even though its folder is gone.
    ASSERT_TRUE(QDir(ProjectFolder("WORKEX")).removeRecursively());
    TOpenProject open(State, Prompt);
    open.GetProject("Worked Example");
    EXPECT_FALSE(open.OpenRec.Selected);
    EXPECT_TRUE(open.OpenRec.ProjectPath.isEmpty());
    EXPECT_TRUE(open.IsProjectHere("Worked Example"));
}

TEST_F(EstimatingTest, AProjectListThatCannotBeReadIsReportedAndKeepsTheChoice) {
    TOpenProject open(State, Prompt);
    open.GetProject("Worked Example");
    ASSERT_TRUE(open.OpenRec.Selected);
    // Pointing the data path at a folder that does not exist makes the list query fail.
    State.Ostrane.DataPath = Temp.filePath("nowhere");
    const QString folder = State.Ostrane.DataPath + "/System";

    // The message ends in the engine's own text for the missing table.
    QString engineText;
    // The same query is run directly to capture the exact error text the engine gives.
    try {
        TQuery q;
        q.SetDatabaseName(folder);
        q.SetSQL(TOpenProject::ProjectsSQL);
        q.Open();
    } catch (const EDBEngineError& e) {
        engineText = e.Message();
    }
    ASSERT_FALSE(engineText.isEmpty());
    // Two messages are expected, one from GetProject and then one from IsProjectHere, in that
    // order.
    for (const QString head : {"Error - GetProject ", "Error - IsProjectHere "})
        Prompt.ExpectMessage(head + "Worked Example\r\n" + folder + "\r\n" + engineText,
                             TMsgType::Information, TMsgButtons::Ok);
    open.GetProject("Worked Example");
    // A failed lookup keeps the project chosen before it.
    EXPECT_TRUE(open.OpenRec.Selected);
    EXPECT_EQ(open.OpenRec.LongName, "Worked Example");
    EXPECT_FALSE(open.IsProjectHere("Worked Example"));
    EXPECT_TRUE(Logged(engineText));
}

namespace {

// The registry of the sample space, with the user's recent project spaces.
void WriteProjectSpaces(const QString& store, const QStringList& paths) {
    // The text is a registry export holding one PATHn value per entry, numbered from 1.
    QString text = "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Calvero Software Corp.\\Ostrane\\2.0\\USERS\\"
                   "estimator\\MRULIST]\r\n";
    for (int i = 0; i < paths.size(); ++i)
        text += QString("\"PATH%1\"=\"%2\"\r\n")
                    .arg(i + 1)
                    .arg(QString(paths[i]).replace("\\", "\\\\"));
    WriteTestFile(store, text.toUtf8());
}

// The engine's text for a project list that cannot be read from `folder`.
QString ListError(const QString& folder) {
    // Connections are dropped first so that a connection still open does not hide the missing
    // table.
    Session().DropConnections();
    try {
        TQuery query;
        query.SetDatabaseName(folder);
        query.SetSQL(TOpenProject::ProjectsSQL);
        query.Open();
    } catch (const EDBEngineError& e) {
        return e.Message();
    }
    // An empty string means the query opened, so there was no error to report.
    return QString();
}

QStringList Titles(TQuery& query) {
    QStringList titles;
    for (int i = 0; i < query.RecordCount(); ++i)
        titles << ValueToText(query.ValueAt(i, query.FieldByName("LongName").FieldNo() - 1));
    return titles;
}

} // namespace

TEST_F(EstimatingTest, RecentProjectSpacesListTheRegistryEntriesAndTheCurrentOne) {
    const QString store = Temp.filePath("Registry.reg");
    const TScopedEnv registry("VARNEL_REGISTRY", store);
    TOpenProject open(State, Prompt);
    // Worked example for the first case: the entries /b, /a, "" and /a become /b, /a, /a with the
    // blank dropped, and /a is selected at index 2, its last occurrence.
    const struct {
        QString DataPath;
        QStringList Registry;
        QStringList Items;
        int Selected;
    } cases[] = {
        // Among the entries: selected where it stands (the last equal one).
        {"/a", {"/b", "/a", "", "/a"}, {"/b", "/a", "/a"}, 2},
        // Not among them: added last and selected; matching is exact.
        {"/c", {"/b", "/C"}, {"/b", "/C", "/c"}, 2},
        // A drive root shows with its separator and is matched in that form.
        {"D:", {QString("D:") + QDir::separator()}, {QString("D:") + QDir::separator()}, 0},
        {"/a", {}, {"/a"}, 0},
    };
    for (const auto& c : cases) {
        WriteProjectSpaces(store, c.Registry);
        State.Ostrane.DataPath = c.DataPath;
        const TProjectSpaceList list = open.RecentProjectSpaces();
        EXPECT_EQ(list.Items, c.Items) << c.DataPath.toStdString();
        EXPECT_EQ(list.Selected, c.Selected) << c.DataPath.toStdString();
    }
    // A broken store only costs the recent entries.
    WriteTestFile(store, "not a registry");
    State.Ostrane.DataPath = "/a";
    EXPECT_EQ(open.RecentProjectSpaces().Items, QStringList{"/a"});
}

TEST_F(EstimatingTest, ActivatingTheListPreselectsTheLastProjectAndLeavesOutLibraries) {
    TOpenProject open(State, Prompt);
    open.GetProject("Worked Example");
    open.LastProject = "riverside CLINIC fit-out";
    // Activating clears the current choice, lists the titles without library rows, and moves to
    // LastProject regardless of case.
    const TProjectListState state = open.ActivateProjectList();
    EXPECT_FALSE(open.OpenRec.Selected);
    EXPECT_TRUE(state.OpenEnabled);
    EXPECT_TRUE(state.SearchEnabled);
    EXPECT_EQ(Titles(open.qryProjects()),
              (QStringList{"Worked Example", "Riverside Clinic Fit-out"}));
    EXPECT_EQ(open.qryProjects().FieldByName("LongName").AsString(), "Riverside Clinic Fit-out");

    // An unknown last project leaves the list on its first row.
    open.LastProject = "Harbour Warehouse";
    open.ActivateProjectList();
    // RecNo is numbered from 1, so 1 is the first row.
    EXPECT_EQ(open.qryProjects().RecNo(), 1);

    // Incremental search: a prefix in any case moves the list.
    EXPECT_EQ(open.SearchTitle("riv"), "Riverside Clinic Fit-out");
    EXPECT_EQ(open.qryProjects().RecNo(), 2);
    EXPECT_EQ(open.SearchTitle("x"), "");
    EXPECT_EQ(open.qryProjects().RecNo(), 2);

    // Confirm takes the current row as the choice and closes the list.
    open.Confirm();
    EXPECT_TRUE(open.OpenRec.Selected);
    EXPECT_EQ(open.OpenRec.ShortName, "RIVERSIDE");
    EXPECT_FALSE(open.qryProjects().Active());
}

TEST_F(EstimatingTest, AnEmptyOrUnreadableListOffersNothingToOpen) {
    TOpenProject open(State, Prompt);
    const QString folder = Space + "/System";
    // A list that holds only a reserved library.
    ASSERT_TRUE(QFile::remove(folder + "/Projname.db"));
    {
        TParadoxWriter writer((folder + "/Projname.db").toStdString(),
                              NumberFields({SampleField("LongName", TFieldType::Alpha, 40),
                                            SampleField("ShortName", TFieldType::Alpha, 40),
                                            SampleField("ReservedLibrary", TFieldType::Short, 2)}),
                              0, 1252, TFileEnv::Default());
        writer.Append({QString("Standard Library"), QString("STDLIB"), qint64(1)});
        writer.Commit();
    }
    TProjectListState state = open.ActivateProjectList();
    // There are no project rows, so Open is disabled, but search stays enabled.
    EXPECT_FALSE(state.OpenEnabled);
    EXPECT_TRUE(state.SearchEnabled);
    open.Confirm();
    EXPECT_FALSE(open.OpenRec.Selected);

    // No list at all: reported, nothing enabled.
    ASSERT_TRUE(QFile::remove(folder + "/Projname.db"));
    const QString engineText = ListError(folder);
    ASSERT_FALSE(engineText.isEmpty());
    // The head is followed by a space and an empty title, because no title was being looked up.
    const QString text = "Error - OpenActivate \r\n" + folder + "\r\n" + engineText;
    Prompt.ExpectMessage(text, TMsgType::Information, TMsgButtons::Ok);
    state = open.ActivateProjectList();
    EXPECT_FALSE(state.OpenEnabled);
    EXPECT_FALSE(state.SearchEnabled);
    EXPECT_TRUE(Logged(engineText));
}

TEST_F(EstimatingTest, ChangingTheProjectSpaceSwitchesOnlyToAProjectSpace) {
    const QString other = Temp.filePath("other");
    WriteSampleSpace(other.toStdString(), std::nullopt);
    TOpenProject open(State, Prompt);
    Session().SetNetFileDir(Space);
    State.Ostrane.ProjectOpen = true;

    // Typed text that names no project space: warned, nothing changes.
    for (const QString& typed : {QString("/"), other.left(other.size() - 1), other + "/System"}) {
        QString shown = typed;
        // The message shows the typed text without one trailing slash.
        if (shown.endsWith('/'))
            shown.chop(1);
        Prompt.ExpectMessage(shown + "/System;/Projects does not exist.", TMsgType::Warning,
                             TMsgButtons::Ok);
        EXPECT_EQ(open.ChangeDirPath(typed), TDirPathChange::NotAProjectSpace);
        EXPECT_EQ(State.Ostrane.DataPath, Space);
        EXPECT_TRUE(State.Ostrane.ProjectOpen);
    }

    // A project space, with a trailing separator: switched at once.
    EXPECT_EQ(open.ChangeDirPath(other + "/"), TDirPathChange::Switched);
    EXPECT_EQ(State.Ostrane.DataPath, other);
    EXPECT_FALSE(State.Ostrane.ProjectOpen);
    EXPECT_EQ(Session().NetFileDir(), other);
    EXPECT_TRUE(open.qryProjects().Active());
    EXPECT_EQ(open.qryProjects().DatabaseName(), other + "/System");
    EXPECT_FALSE(open.OpenRec.Selected);

    // A project space whose list cannot be read: reported, the dialog cancels.
    ASSERT_TRUE(QFile::remove(Space + "/System/Projname.db"));
    // This failure is reported as "Error 01 opening", followed by the folder and the engine text.
    Prompt.ExpectMessage("Error 01 opening " + Space + "/System\r\n" + ListError(Space + "/System"),
                         TMsgType::Information, TMsgButtons::Ok);
    EXPECT_EQ(open.ChangeDirPath(Space), TDirPathChange::Failed);
    // The data path has already moved to Space even though the switch reports Failed.
    EXPECT_EQ(State.Ostrane.DataPath, Space);
}
