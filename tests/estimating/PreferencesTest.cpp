/*
 * Tests the preferences logic. Load turns application settings into dialog values, mapping
 * out-of-range choices to -1. Apply writes edited values back: it creates the inbox, restores
 * default file names and sets milestone logging. Accepts checks names and the export path before
 * OK. Other tests cover the open project's task lists per grouping, where the folder browser
 * starts, and the full Edit command that saves, shows the dialog and reloads. PreferencesTest
 * points the registry variable at the sample space and runs InitAppRec, so State.App starts with
 * first-run settings.
 */
#include "EstimatingFixture.h"

#include "estimating/Preferences.h"
#include "platform/IniFile.h"
#include "settings/ImportNames.h"

#include <stdexcept>

namespace {

// A scripted prompt that also records where the folder browser starts.
class TBrowsePrompt : public TScriptedPrompt {
public:
    // Records the start folder, then returns whatever answer the scripted prompt was given.
    QString BrowseFolder(const QString& caption, const QString& startFolder) override {
        Starts << startFolder;
        return TScriptedPrompt::BrowseFolder(caption, startFolder);
    }
    QStringList Starts;
};

// The sample project space with its registry, the settings of a first run
// and the preferences logic over them.
class PreferencesTest : public EstimatingTest {
protected:
    void SetUp() override {
        EstimatingTest::SetUp();
        // The variable stays set while Registry lives, which is for the whole test.
        Registry = std::make_unique<TScopedEnv>("VARNEL_REGISTRY", Space + "/Registry.reg");
        // Runs after the variable is set, so the first-run settings are built with the sample
        // registry file in place.
        InitAppRec(State);
    }

    // Sets only the three project fields that the task-list tests read, without running the open
    // routine.
    void OpenWorkedExample() {
        State.Ostrane.ProjectOpen = true;
        State.Ostrane.ProjectPath = ProjectFolder("WORKEX");
        State.Ostrane.ProjectShortName = "WORKEX";
    }
    TIniFile Ini() const { return TIniFile(Home + "/Varnel.INI"); }

    std::unique_ptr<TScopedEnv> Registry;
    // Constructed with the fixture itself, before SetUp runs InitAppRec.
    TPreferences Logic{State, Prompt};
};

// The start of the information message shown when Apply creates an inbox folder.
const QString Created = "Path created: ";

} // namespace

// Trailing separators are dropped before "/HVNInbox" is added, so "/data//" gives "/data/HVNInbox"
// and "/" gives "/HVNInbox". A folder already named HVNInbox still gets another one added below
// it.
TEST(InboxBelow, JoinsHVNInboxOnceWhateverSeparatorsTrail) {
    const std::pair<QString, QString> cases[] = {
        {"/data", "/data/HVNInbox"},
        {"/data/", "/data/HVNInbox"},
        {"/data//", "/data/HVNInbox"},
        {"/", "/HVNInbox"},
        {"/data/HVNInbox", "/data/HVNInbox/HVNInbox"},
    };
    for (const auto& [folder, inbox] : cases)
        EXPECT_EQ(InboxBelow(folder), inbox) << folder.toStdString();
}

// Load copies each setting into the matching value in field order.
TEST_F(PreferencesTest, LoadShowsTheSettingsAndSelectsOnlyWhatExists) {
    State.App.Inbox = "/in";
    State.App.JobFile = "J";
    State.App.SubJobsFile = "S";
    State.App.TasksFile = "T";
    State.App.ShowHeader = true;
    State.App.IncMileLog = true;
    State.App.IncRefLog = true;
    State.App.CollapseTasks = 1;
    State.App.MileIndex = 7;
    EXPECT_EQ(TPreferences::Load(State.App),
              (TPreferenceValues{"/in", "J", "S", "T", true, 1, true, true, 7}));

    // Grouping: none below 0, the labour task above 2. Milestone: none outside 0 to 7.
    const std::tuple<int, int, int, int> cases[] = {
        {-3, -1, -1, -1}, {0, 0, 0, 0}, {2, 2, 8, -1}, {7, 2, 3, 3}};
    // For example, CollapseTasks 7 loads as grouping 2, and MileIndex 8 loads as -1 while 7 stays
    // 7.
    for (const auto& [collapse, grouping, mileIndex, milestone] : cases) {
        State.App.CollapseTasks = collapse;
        State.App.MileIndex = mileIndex;
        const TPreferenceValues values = TPreferences::Load(State.App);
        EXPECT_EQ(values.CollapseTasks, grouping) << collapse;
        EXPECT_EQ(values.MileIndex, milestone) << mileIndex;
    }
}

// Mile[1] to Mile[8] become captions 0 to 7, matching the milestone indexes that Load accepts.
TEST_F(PreferencesTest, MilestoneCaptionsAreTheEightLabelsInOrder) {
    for (int i = 1; i <= 8; ++i)
        State.Ostrane.Labels.Mile[i] = QString("Stage %1").arg(i);
    const QStringList captions = TPreferences::MilestoneCaptions(State.Ostrane.Labels);
    ASSERT_EQ(captions.size(), 8);
    EXPECT_EQ(captions.first(), "Stage 1");
    EXPECT_EQ(captions.last(), "Stage 8");
}

// Apply compares the box text with the current inbox. Text equal to the inbox changes nothing and
// returns false; any other text becomes its parent, and HVNInbox is added below it. Letter case
// counts here, so "hvninbox" is a new folder, unlike in SetNetFileDir.
TEST_F(PreferencesTest, ANewInboxBoxTextMakesTheInboxBelowIt) {
    const QString data = Temp.filePath("data");
    const QString present = Temp.filePath("present");
    ASSERT_TRUE(QDir().mkpath(present + "/HVNInbox"));
    const QString blocker = Temp.filePath("blocker");
    // A file where a folder is needed, so that creating anything below it fails.
    WriteTestFile(blocker, "a file, not a folder");
    const QString inbox = State.App.Inbox;
    ASSERT_EQ(inbox, Home + "/HVNInbox");

    struct TCase {
        const char* Name;
        QString Text;      // typed into the inbox box
        QString Inbox;     // State.App.Inbox afterwards
        QStringList Shown; // messages
        bool NewInbox;
    };
    // A folder that cannot be made stays the choice, with a warning.
    const QString unable = "Unable to create folder " + blocker +
                           "/sub/HVNInbox\r\nNot a directory\r\nExports cannot use this inbox "
                           "until the folder can be created.";
    // The cases share the disk and run in order: "trailing separator" shows no message because
    // "missing folder" has just created data/HVNInbox.
    const TCase cases[] = {
        {"untouched", inbox, inbox, {}, false},
        {"missing folder", data, data + "/HVNInbox", {Created + data + "/HVNInbox"}, true},
        {"trailing separator", data + "/", data + "/HVNInbox", {}, true},
        {"existing inbox", present, present + "/HVNInbox", {}, true},
        {"other letter case",
         Home + "/hvninbox",
         Home + "/hvninbox/HVNInbox",
         {Created + Home + "/hvninbox/HVNInbox"},
         true},
        {"cannot be created", blocker + "/sub", blocker + "/sub/HVNInbox", {unable}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        State.App.Inbox = inbox;
        // Only the creation failure is a warning; folder creation is reported as information.
        for (const QString& text : c.Shown)
            Prompt.ExpectMessage(text, text == unable ? TMsgType::Warning : TMsgType::Information,
                                 TMsgButtons::Ok);
        TPreferenceValues values = TPreferences::Load(State.App);
        values.ExportHome = c.Text;
        EXPECT_EQ(Logic.Apply(values, State.App), c.NewInbox);
        EXPECT_EQ(State.App.Inbox, c.Inbox);
        EXPECT_EQ(Prompt.Pending(), 0u);
        // The chosen inbox exists on disk in every case except the one that could not be created.
        if (c.Inbox != inbox) {
            EXPECT_EQ(QFileInfo(c.Inbox).isDir(), c.Shown != QStringList{unable});
        }
    }
    // The failed creation leaves no partly made sub folder behind.
    EXPECT_FALSE(QFileInfo::exists(blocker + "/sub"));
}

// Empty names fall back to Job, SubJobs and Tasks. Milestone logging is switched off when
// MileIndex is -1, even though it was ticked. The other flags and grouping -1 are stored as given.
// Apply returns false because the export box was not changed.
TEST_F(PreferencesTest, ApplyRestoresEmptyNamesAndTurnsMilestonesOffWithoutOne) {
    TPreferenceValues values = TPreferences::Load(State.App);
    values.JobFile = "";
    values.SubJobsFile = "";
    values.TasksFile = "";
    values.IncMileLog = true;
    values.MileIndex = -1;
    values.IncRefLog = true;
    values.ShowHeader = true;
    values.CollapseTasks = -1;
    EXPECT_FALSE(Logic.Apply(values, State.App));
    EXPECT_EQ(State.App.JobFile, "Job");
    EXPECT_EQ(State.App.SubJobsFile, "SubJobs");
    EXPECT_EQ(State.App.TasksFile, "Tasks");
    EXPECT_FALSE(State.App.IncMileLog);
    EXPECT_EQ(State.App.MileIndex, -1);
    EXPECT_TRUE(State.App.IncRefLog);
    EXPECT_TRUE(State.App.ShowHeader);
    EXPECT_EQ(State.App.CollapseTasks, -1);

    // Names are taken as typed; a milestone chosen keeps its logging.
    values.JobFile = " Job 7 ";
    values.MileIndex = 7;
    Logic.Apply(values, State.App);
    EXPECT_EQ(State.App.JobFile, " Job 7 ");
    EXPECT_TRUE(State.App.IncMileLog);
    EXPECT_EQ(State.App.MileIndex, 7);
}

// Accepts fills in the defaults for empty names before checking, so three empty names pass.
// "subjobs" clashes with the sub-jobs default when letter case is ignored. The warning is built
// from the three names as they would be written.
TEST_F(PreferencesTest, OkChecksTheNamesAsTheyWillBeWrittenEmptyOnesAsTheirDefaults) {
    TPreferenceValues values = TPreferences::Load(State.App);
    values.JobFile = "";
    values.SubJobsFile = "";
    values.TasksFile = "";
    EXPECT_TRUE(Logic.Accepts(values));
    // The sub-jobs file's default name, in other letters.
    values.JobFile = "subjobs";
    Prompt.ExpectMessage(ImportFileNamesProblem("subjobs", "SubJobs", "Tasks"), TMsgType::Warning,
                         TMsgButtons::Ok);
    EXPECT_FALSE(Logic.Accepts(values));

    // An export path that is not whole, typed or emptied, would put the inbox
    // wherever the program was started.
    values.JobFile = "Job";
    for (const QString& relative : {QStringLiteral("Job.csv"), QString()}) {
        values.ExportHome = relative;
        Prompt.ExpectMessage(
            QStringLiteral("The export path \"%1\" is not a whole path: give it from "
                           "the top folder, starting with \"/\".")
                .arg(relative),
            TMsgType::Warning, TMsgButtons::Ok);
        EXPECT_FALSE(Logic.Accepts(values));
    }
}

// Grouping 0 lists only the labour task, groupings 1 and 2 list three tasks, and 3 lists none. A
// task with an empty code shows as " - Laborer". The query is closed afterwards but keeps the
// project folder.
TEST_F(PreferencesTest, TheTaskGuideListsTheOpenProjectsTasksPerGrouping) {
    OpenWorkedExample();
    EXPECT_EQ(Logic.TaskList(0), QStringList{"LAB - Labour"});
    const QStringList tasks{" - Laborer", "CARP - Carpenter", "EXC - Excavator operator"};
    EXPECT_EQ(Logic.TaskList(1), tasks);
    EXPECT_EQ(Logic.TaskList(2), tasks);
    EXPECT_EQ(Logic.TaskList(3), QStringList{});
    EXPECT_FALSE(Logic.Query1().Active());
    EXPECT_EQ(Logic.Query1().DatabaseName(), ProjectFolder("WORKEX"));

    // No project open: nothing for any grouping, and no query runs.
    State.Ostrane.ProjectOpen = false;
    for (int grouping : {0, 1, 2})
        EXPECT_EQ(Logic.TaskList(grouping), QStringList{}) << grouping;
    EXPECT_EQ(Logic.Query1().SQLText(), "");
}

// The message gives the project folder, then the engine's text with the full path of the missing
// table. The query is left closed after the failure.
TEST_F(PreferencesTest, AFailingTaskQueryIsReportedWithItsFolder) {
    OpenWorkedExample();
    for (const QString& file : QDir(State.Ostrane.ProjectPath).entryList({"prod_lib.*"}))
        ASSERT_TRUE(QFile::remove(State.Ostrane.ProjectPath + "/" + file));
    Prompt.ExpectMessage("Open error " + State.Ostrane.ProjectPath +
                             "\r\nTable does not exist: " + State.Ostrane.ProjectPath + "/Prod_Lib",
                         TMsgType::Information, TMsgButtons::Ok);
    EXPECT_EQ(Logic.TaskList(0), QStringList{});
    EXPECT_FALSE(Logic.Query1().Active());
    // The labour tasks do not need the library table.
    EXPECT_EQ(Logic.TaskList(2).size(), 3);
}

// The browser starts at the box's folder when that folder exists, and at Home otherwise. A
// cancelled browse (empty answer) returns the box text unchanged: Space + "/missing" starts at
// Home and comes back as given.
TEST_F(PreferencesTest, TheBrowserStartsAtTheBoxsFolderWhenThereIsOne) {
    TBrowsePrompt prompt;
    const TPreferences logic(State, prompt);
    // The instruction follows the title, after a line break.
    const QString caption = "Please locate Horvane import folder\n/HVNInbox will be created below.";
    const QString chosen = Temp.filePath("chosen");
    prompt.ExpectBrowseFolder(caption, chosen)
        .ExpectBrowseFolder(caption, "")
        .ExpectBrowseFolder(caption, chosen);
    EXPECT_EQ(logic.BrowseInboxParent(Space), chosen);
    EXPECT_EQ(logic.BrowseInboxParent(Space + "/missing"), Space + "/missing"); // cancelled
    EXPECT_EQ(logic.BrowseInboxParent(""), chosen);
    EXPECT_EQ(prompt.Starts, (QStringList{Space, Home, Home}));
}

// Edit saves the current settings and shows the dialog, which is scripted to return decided.
// Applying it creates out/HVNInbox and shows its message. The settings are then saved to the ini
// file and reloaded into State.App.
TEST_F(PreferencesTest, OkAppliesTheDecisionThenSavesAndReloads) {
    TPreferenceValues decided = TPreferences::Load(State.App);
    decided.JobFile = "HJob";
    decided.ExportHome = Temp.filePath("out");
    decided.CollapseTasks = 0;
    decided.IncMileLog = true;
    decided.MileIndex = 4;
    Prompt.ExpectDialog<TPreferenceValues>("TPreferencesFrm", decided)
        .ExpectMessage(Created + Temp.filePath("out") + "/HVNInbox", TMsgType::Information,
                       TMsgButtons::Ok);
    EXPECT_TRUE(Logic.Edit([] { return std::optional<TPreferenceValues>(); }));
    const TIniFile ini = Ini();
    EXPECT_EQ(ini.ReadString("HVN", "Inbox", ""), Temp.filePath("out") + "/HVNInbox");
    EXPECT_EQ(ini.ReadString("HVN", "JobFile", ""), "HJob");
    EXPECT_EQ(ini.ReadInteger("CSV", "CollapseTasks", -9), 0);
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "MILEINDEX", -9), 4);
    EXPECT_TRUE(ini.ReadBool("OPTIONS", "INCMILELOG", false));
    EXPECT_EQ(State.App.JobFile, "HJob");
}

// After cancelling, the unsaved job name is found in the ini file, because the save comes before
// the dialog. The reload switches logging off but leaves MileIndex at 9.
TEST_F(PreferencesTest, CancelChangesNothingButTheSettingsWereSavedAndReloadedFirst) {
    // Options changed in memory only, and a milestone index that the reload
    // finds out of range.
    State.App.JobFile = "Unsaved";
    State.App.IncMileLog = true;
    State.App.MileIndex = 9;
    const QString inbox = State.App.Inbox;
    Prompt.ExpectDialog<TPreferenceValues>("TPreferencesFrm", std::nullopt);
    EXPECT_FALSE(Logic.Edit([] { return std::optional<TPreferenceValues>(); }));
    EXPECT_EQ(Ini().ReadString("HVN", "JobFile", ""), "Unsaved");
    EXPECT_EQ(State.App.JobFile, "Unsaved");
    EXPECT_EQ(State.App.Inbox, inbox);
    EXPECT_FALSE(State.App.IncMileLog);
    EXPECT_EQ(State.App.MileIndex, 9);
}

// A folder at the ini file's path makes the save fail. Edit throws runtime_error naming the file,
// and no message or dialog is shown.
TEST_F(PreferencesTest, SettingsThatCannotBeSavedEndTheCommandBeforeTheDialog) {
    ASSERT_TRUE(QDir().mkpath(Home + "/Varnel.INI"));
    try {
        Logic.Edit([] { return std::optional<TPreferenceValues>(); });
        // Reached only if Edit returns instead of throwing.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Unable to write to " + Home + "/Varnel.INI");
    }
    EXPECT_EQ(Prompt.Shown(), QStringList{});
}
