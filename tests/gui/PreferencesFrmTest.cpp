/*
 * Tests the preferences dialog the way the preferences command runs it: its controls and texts,
 * how settings load into them, and what Ok, Enter and Cancel write back to State.App and the ini
 * file in Home. The fixture fills State.App with first-run values, builds TPreferences over State
 * and Prompt, then the form over that logic. Prompt holds queued expectations of dialog runs,
 * messages and folder browses; tests check with Pending that every one was used. RunCommand queues
 * the dialog run, schedules the user's actions for when the form shows, and returns what
 * EditPreferences returns.
 */
#include "GuiFixture.h"

#include "app/PreferencesFrm.h"
#include "platform/IniFile.h"
#include "settings/AppRec.h"
#include "settings/ImportNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Caption expected on the inbox folder browser; a browse request with any other caption does not
// match the queued browse.
const QString BrowseCaption =
    "Please locate Horvane import folder\n/HVNInbox will be created below.";

// The dialog as the program creates it, after the settings of a first run
// over the sample project space.
class PreferencesFrmTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Done before the form exists, so the dialog has the first-run settings to load.
        InitAppRec(State);
        Form = std::make_unique<TPreferencesFrm>(Logic);
    }
    void TearDown() override {
        Form.reset();
        GuiTest::TearDown();
    }

    template <class T> T* Child(const char* name) { return Named<T>(*Form, name); }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
    QCheckBox* Check(const char* name) { return Child<QCheckBox>(name); }
    // Finds a grouping radio button by its caption; an unknown caption records a non-fatal failure
    // and returns null.
    QRadioButton* Grouping(const QString& caption) {
        for (QRadioButton* item : Child<QGroupBox>("rgTasks")->findChildren<QRadioButton*>())
            if (item->text() == caption)
                return item;
        ADD_FAILURE() << "no grouping " << caption.toStdString();
        return nullptr;
    }
    QString Guide() { return Child<QPlainTextEdit>("memoTasks")->toPlainText(); }
    // Clicks near the left edge: on the box of a check box or radio item,
    // whose label may end before the middle of the widget.
    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Select-all then Delete empties the box through key events, so the new text replaces the old
    // and each keystroke goes through the edit's own handling.
    void Retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Marks the sample's WORKEX project as open so the task guide has a project to read.
    void OpenWorkedExample() {
        State.Ostrane.ProjectOpen = true;
        State.Ostrane.ProjectPath = ProjectFolder("WORKEX");
        State.Ostrane.ProjectShortName = "WORKEX";
    }
    // Runs the preferences command; `user` acts in the dialog once it shows
    // and ends it.
    bool RunCommand(std::function<void()> user) {
        Prompt.ExpectDialogRun("TPreferencesFrm");
        WhenShown(Form.get(), std::move(user));
        return EditPreferences(*Form);
    }
    // Builds a new reader over Home/Varnel.INI on each call, so checks see what was written to
    // disk.
    TIniFile Ini() const { return TIniFile(Home + "/Varnel.INI"); }

    TPreferences Logic{State, Prompt};
    std::unique_ptr<TPreferencesFrm> Form;
};

// Guide text expected for the Category and Labor task groupings of the sample project; its first
// line has an empty code before the dash.
const QString LaborTasks = " - Laborer\nCARP - Carpenter\nEXC - Excavator operator";

} // namespace

TEST_F(PreferencesFrmTest, ShowsEveryControlWithItsTextsAndTheSettings) {
    // Every setting is given a value that differs from the first-run one, so each check below
    // shows that control was loaded from State.App.
    State.App.Inbox = Home + "/In";
    State.App.JobFile = "HJob";
    State.App.SubJobsFile = "HSub";
    State.App.TasksFile = "HTask";
    State.App.ShowHeader = true;
    // Grouping 2 is the third radio button, Labor task, in the order Library, Category, Labor
    // task.
    State.App.CollapseTasks = 2;
    State.App.IncMileLog = false;
    State.App.IncRefLog = true;
    State.App.MileIndex = 3;
    Form->show();

    EXPECT_EQ(Form->windowTitle(), "Edit Varnel Preferences");
    EXPECT_EQ(Form->size(), QSize(592, 366));
    EXPECT_EQ(Child<QLabel>("pnlTop")->text(), "Please provide Export settings:");
    EXPECT_EQ(Child<QLabel>("pnlTop")->height(), 40);
    auto* pages = Child<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->height(), 290);
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), "Export");
    EXPECT_EQ(pages->tabText(1), "Tasks");
    EXPECT_EQ(pages->tabText(2), "Logging");
    EXPECT_EQ(Child<QToolButton>("SpeedButtonInbox")->text(), "Export Path ..");
    EXPECT_TRUE(Child<QToolButton>("SpeedButtonInbox")->autoRaise());
    EXPECT_EQ(Edit("EditExportHome")->width(), 450);
    EXPECT_EQ(Edit("EditExportHome")->toolTip(), "Where should the export file go?");
    EXPECT_EQ(Child<QGroupBox>("gbExport1")->title(), "Filenames (without extension)");
    EXPECT_EQ(Child<QGroupBox>("gbExport1")->toolTip(), "Names of export files");
    EXPECT_EQ(Child<QLabel>("lblJob")->text(), "Job");
    EXPECT_EQ(Child<QLabel>("lblSubJob")->text(), "SubJobs");
    EXPECT_EQ(Child<QLabel>("lblTask")->text(), "Tasks");
    EXPECT_EQ(Child<QGroupBox>("gbExport22")->title(), "File text options");
    EXPECT_EQ(Child<QGroupBox>("gbExport22")->toolTip(), "Export file properties");
    EXPECT_EQ(Check("CheckBoxHeader")->text(), "Header");
    EXPECT_EQ(Check("CheckBoxHeader")->toolTip(), "Does first line of export include header?");
    EXPECT_EQ(Child<QGroupBox>("rgTasks")->title(), "Labor task grouping");
    EXPECT_EQ(Child<QGroupBox>("rgTasks")->toolTip(), "Labor detail level to export");
    QStringList groupings;
    for (QRadioButton* item : Child<QGroupBox>("rgTasks")->findChildren<QRadioButton*>())
        groupings << item->text();
    EXPECT_EQ(groupings, (QStringList{"Library", "Category", "Labor task"}));
    EXPECT_EQ(Child<QGroupBox>("gbTags")->title(), "Log type");
    EXPECT_EQ(Check("cbIncMileLog")->text(), "Include Milstone logging");
    EXPECT_EQ(Check("cbIncRefLog")->text(), "Include Reference field logging");
    auto* miles = Child<QComboBox>("comboMiles");
    EXPECT_FALSE(miles->isEditable());
    QStringList captions;
    for (int i = 0; i < miles->count(); ++i)
        captions << miles->itemText(i);
    // The milestone captions are built from the project labels in State; the sample gives eight of
    // them.
    EXPECT_EQ(captions, TPreferences::MilestoneCaptions(State.Ostrane.Labels));
    EXPECT_EQ(captions.size(), 8);
    EXPECT_EQ(Child<QPushButton>("btnOk")->text(), "&Ok");
    EXPECT_EQ(Child<QPushButton>("btnCancel")->text(), "&Cancel");
    // Focus is set after the show events run, so it is polled for up to two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), Child<QPushButton>("btnOk"), 2000);

    // The settings, each in its control.
    EXPECT_EQ(Edit("EditExportHome")->text(), Home + "/In");
    EXPECT_EQ(Edit("EditJob")->text(), "HJob");
    EXPECT_EQ(Edit("EditSubJobs")->text(), "HSub");
    EXPECT_EQ(Edit("EditTasks")->text(), "HTask");
    EXPECT_TRUE(Check("CheckBoxHeader")->isChecked());
    EXPECT_TRUE(Grouping("Labor task")->isChecked());
    EXPECT_FALSE(Check("cbIncMileLog")->isChecked());
    EXPECT_TRUE(Check("cbIncRefLog")->isChecked());
    EXPECT_EQ(miles->currentIndex(), 3);
    // The milestone is chosen exactly while its logging is ticked.
    EXPECT_FALSE(miles->isEnabled());
    Check("cbIncMileLog")->click();
    EXPECT_TRUE(miles->isEnabled());
    Check("cbIncMileLog")->click();
    EXPECT_FALSE(miles->isEnabled());
}

TEST_F(PreferencesFrmTest, TheTaskGuideFollowsTheGroupingAndIsEmptyWithoutAProject) {
    OpenWorkedExample();
    State.App.CollapseTasks = 0;
    Form->show();
    // Grouping 0, Library, shows only the library line; Category and Labor task both show the task
    // list.
    EXPECT_EQ(Guide(), "LAB - Labour");
    Click(Grouping("Category"));
    EXPECT_EQ(Guide(), LaborTasks);
    Click(Grouping("Labor task"));
    EXPECT_EQ(Guide(), LaborTasks);
    Form->reject();

    // No grouping in the settings: none selected, the guide as it was.
    State.App.CollapseTasks = -1;
    Form->show();
    for (const char* caption : {"Library", "Category", "Labor task"})
        EXPECT_FALSE(Grouping(caption)->isChecked()) << caption;
    EXPECT_EQ(Guide(), LaborTasks);
    Form->reject();

    // Without an open project the guide stays empty for every grouping and every click.
    State.Ostrane.ProjectOpen = false;
    State.App.CollapseTasks = 1;
    Form->show();
    EXPECT_EQ(Guide(), "");
    for (const char* caption : {"Library", "Labor task", "Category"}) {
        Click(Grouping(caption));
        EXPECT_EQ(Guide(), "") << caption;
    }
}

TEST_F(PreferencesFrmTest, AFailingGuideShowsOneBoxPerShowingOrChoiceNeverInALoop) {
    OpenWorkedExample();
    // Deleting the sample's prod_lib files makes reading the guide fail; the expected error joins
    // the project path and the missing table name with CRLF.
    for (const QString& file : QDir(State.Ostrane.ProjectPath).entryList({"prod_lib.*"}))
        ASSERT_TRUE(QFile::remove(State.Ostrane.ProjectPath + "/" + file));
    const QString error = "Open error " + State.Ostrane.ProjectPath +
                          "\r\nTable does not exist: " + State.Ostrane.ProjectPath + "/Prod_Lib";
    State.App.CollapseTasks = 0;
    Prompt.ExpectMessage(error, TMsgType::Information, TMsgButtons::Ok);
    Form->show();
    // The one queued message was shown while the form was being shown.
    EXPECT_EQ(Prompt.Pending(), 0u);

    // The box closing reactivates the dialog: no second box, and what the
    // user typed stays.
    Retype(Edit("EditJob"), "Typed");
    // A WindowActivate event is sent as a closing message box would cause, then the window is
    // activated for real; the dialog must neither show the error again nor reload and lose
    // "Typed".
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(Form.get(), &activate);
    Form->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(Prompt.Shown().size(), 1);
    EXPECT_EQ(Edit("EditJob")->text(), "Typed");

    // Each choice of a grouping that needs the failing table asks once more.
    Prompt.ExpectMessage(error, TMsgType::Information, TMsgButtons::Ok)
        .ExpectMessage(error, TMsgType::Information, TMsgButtons::Ok);
    Click(Grouping("Category"));
    Click(Grouping("Labor task"));
    EXPECT_EQ(Guide(), LaborTasks);
    Click(Grouping("Library"));
    EXPECT_EQ(Prompt.Shown().size(), 3);
}

TEST_F(PreferencesFrmTest, OkWithTheInboxBoxTypedOrBrowsedSetsTheInboxBelowIt) {
    const QString inbox = State.App.Inbox;
    ASSERT_EQ(inbox, Home + "/HVNInbox");
    const QString data = Temp.filePath("data");
    const QString browsed = Temp.filePath("browsed");
    const QString blocker = Temp.filePath("blocker");
    // A plain file at this path makes creating any folder below it fail.
    WriteTestFile(blocker, "a file, not a folder");
    struct TCase {
        const char* Name;
        QString Typed;   // typed into the inbox box, or
        QString Browsed; // chosen in the folder browser
        QString Inbox;   // afterwards
        QString Message;
        // Warning only for the case where the folder cannot be made; the other messages are
        // informational.
        TMsgType Type = TMsgType::Information;
    };
    // A folder that cannot be made stays the choice, with a warning.
    const TCase cases[] = {
        {"untouched", "", "", inbox, ""},
        {"trailing separator", data + "/", "", data + "/HVNInbox",
         "Path created: " + data + "/HVNInbox"},
        {"browsed", "", browsed, browsed + "/HVNInbox", "Path created: " + browsed + "/HVNInbox"},
        {"other letter case", Home + "/hvnINBOX", "", Home + "/hvnINBOX/HVNInbox",
         "Path created: " + Home + "/hvnINBOX/HVNInbox"},
        {"cannot be created", blocker + "/sub", "", blocker + "/sub/HVNInbox",
         "Unable to create folder " + blocker +
             "/sub/HVNInbox\r\nNot a directory\r\nExports cannot use this inbox until the "
             "folder can be created.",
         TMsgType::Warning},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // State is shared across the loop, so each case starts again from the first-run inbox.
        State.App.Inbox = inbox;
        Prompt.ExpectDialogRun("TPreferencesFrm");
        if (!c.Browsed.isEmpty())
            Prompt.ExpectBrowseFolder(BrowseCaption, c.Browsed);
        if (!c.Message.isEmpty())
            Prompt.ExpectMessage(c.Message, c.Type, TMsgButtons::Ok);
        WhenShown(Form.get(), [this, &c] {
            if (!c.Typed.isEmpty())
                Retype(Edit("EditExportHome"), c.Typed);
            if (!c.Browsed.isEmpty()) {
                // The browse button is on the Export page, so that page is made current before
                // clicking.
                Child<QTabWidget>("PageControl1")->setCurrentIndex(0);
                Click(Child<QToolButton>("SpeedButtonInbox"));
                EXPECT_EQ(Edit("EditExportHome")->text(), c.Browsed);
            }
            Click(Child<QPushButton>("btnOk"));
        });
        // Expected true exactly for the cases that typed or browsed a folder, false for the
        // untouched one.
        EXPECT_EQ(EditPreferences(*Form), !c.Typed.isEmpty() || !c.Browsed.isEmpty());
        EXPECT_EQ(State.App.Inbox, c.Inbox);
        // The ini file holds the same inbox under section HVN after every case, including the one
        // whose folder could not be made.
        EXPECT_EQ(Ini().ReadString("HVN", "Inbox", ""), c.Inbox);
        EXPECT_EQ(Prompt.Pending(), 0u);
    }
}

TEST_F(PreferencesFrmTest, OkRestoresClearedNamesAndDropsMilestoneLoggingWithoutAMilestone) {
    // No milestone in the settings; typing in the box cannot make one up.
    State.App.MileIndex = -1;
    // The command reports false even though several settings change here.
    EXPECT_FALSE(RunCommand([this] {
        for (const char* name : {"EditJob", "EditSubJobs", "EditTasks"})
            Retype(Edit(name), "");
        Click(Check("CheckBoxHeader"));
        Child<QTabWidget>("PageControl1")->setCurrentIndex(2);
        Click(Check("cbIncMileLog"));
        Click(Check("cbIncRefLog"));
        auto* miles = Child<QComboBox>("comboMiles");
        // The box is not editable, so typed letters can only pick an existing caption; none starts
        // with "Zzz" and, with MileIndex -1, nothing becomes current.
        QTest::keyClicks(miles, "Zzz");
        EXPECT_EQ(miles->currentText(), "");
        Click(Child<QPushButton>("btnOk"));
    }));
    // Emptied names come back as the defaults Job, SubJobs and Tasks.
    EXPECT_EQ(State.App.JobFile, "Job");
    EXPECT_EQ(State.App.SubJobsFile, "SubJobs");
    EXPECT_EQ(State.App.TasksFile, "Tasks");
    EXPECT_TRUE(State.App.ShowHeader);
    // Milestone logging was ticked but is dropped on Ok because no milestone was chosen; MileIndex
    // stays -1 and the ini file agrees.
    EXPECT_FALSE(State.App.IncMileLog);
    EXPECT_EQ(State.App.MileIndex, -1);
    EXPECT_TRUE(State.App.IncRefLog);
    const TIniFile ini = Ini();
    EXPECT_EQ(ini.ReadString("HVN", "JobFile", ""), "Job");
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "MILEINDEX", 0), -1);
    EXPECT_FALSE(ini.ReadBool("OPTIONS", "INCMILELOG", true));

    // The third caption chosen by keyboard; the grouping clicked is kept.
    RunCommand([this] {
        Click(Check("cbIncMileLog"));
        auto* miles = Child<QComboBox>("comboMiles");
        // From no current item, three Down keys land on index 2, the third caption.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(miles, Qt::Key_Down);
        EXPECT_EQ(miles->currentText(), TPreferences::MilestoneCaptions(State.Ostrane.Labels)[2]);
        Child<QTabWidget>("PageControl1")->setCurrentIndex(1);
        Click(Grouping("Library"));
        Click(Child<QPushButton>("btnOk"));
    });
    EXPECT_TRUE(State.App.IncMileLog);
    EXPECT_EQ(State.App.MileIndex, 2);
    // Library is grouping 0.
    EXPECT_EQ(State.App.CollapseTasks, 0);
}

TEST_F(PreferencesFrmTest, CancelChangesNoSettingButTheyWereSavedBeforeAndThePageIsKept) {
    State.App.JobFile = "Unsaved";
    const TAppRec before = State.App;
    // The command is expected to save the current settings before the dialog shows, which is why
    // "Unsaved" reaches the ini file even though Cancel is pressed.
    EXPECT_FALSE(RunCommand([this] {
        Retype(Edit("EditJob"), "Other");
        Retype(Edit("EditExportHome"), Temp.filePath("elsewhere"));
        Child<QTabWidget>("PageControl1")->setCurrentIndex(2);
        Click(Check("cbIncRefLog"));
        Click(Child<QPushButton>("btnCancel"));
    }));
    EXPECT_EQ(State.App.JobFile, "Unsaved");
    EXPECT_EQ(State.App.Inbox, before.Inbox);
    EXPECT_EQ(State.App.IncRefLog, before.IncRefLog);
    // Cancel must not create the typed inbox folder.
    EXPECT_FALSE(QFileInfo::exists(Temp.filePath("elsewhere")));
    EXPECT_EQ(Ini().ReadString("HVN", "JobFile", ""), "Unsaved");

    // The next showing is on the page left, with the settings again.
    Form->show();
    EXPECT_EQ(Child<QTabWidget>("PageControl1")->currentIndex(), 2);
    EXPECT_EQ(Edit("EditJob")->text(), "Unsaved");
    EXPECT_EQ(Check("cbIncRefLog")->isChecked(), before.IncRefLog);
}

// Enter in a box saves as Ok does; names the import files cannot have are
// refused with the reason, and the dialog stays up with what was typed.
TEST_F(PreferencesFrmTest, EnterSavesAndFileNamesThatCannotBeUsedKeepTheDialogOpen) {
    struct TCase {
        const char* Name;
        const char* Box;
        // Points at the TAppRec member the box edits, so one loop can check and then restore any
        // of the three names.
        QString TAppRec::*Setting;
        QString Typed;
    };
    const TCase cases[] = {
        {"path separator", "EditSubJobs", &TAppRec::SubJobsFile, "sub/jobs"},
        {"other path separator", "EditJob", &TAppRec::JobFile, "in\\Job"},
        {"csv extension", "EditJob", &TAppRec::JobFile, "Job.csv"},
        {"two names for one file", "EditTasks", &TAppRec::TasksFile, "SUBJOBS"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Saved so the name can be put back after the case and the next case starts from the same
        // settings.
        const QString before = State.App.*c.Setting;
        EXPECT_FALSE(RunCommand([this, &c] {
            QLineEdit* box = Edit(c.Box);
            Retype(box, c.Typed);
            // The expected warning is computed from the boxes' current texts by
            // ImportFileNamesProblem, so it follows that function rather than a copied string.
            Prompt.ExpectMessage(ImportFileNamesProblem(Edit("EditJob")->text(),
                                                        Edit("EditSubJobs")->text(),
                                                        Edit("EditTasks")->text()),
                                 TMsgType::Warning, TMsgButtons::Ok);
            // Return with a refused name shows exactly that one warning, keeps the dialog up and
            // keeps the text as typed.
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(Prompt.Pending(), 0u);
            EXPECT_TRUE(Form->isVisible());
            EXPECT_EQ(box->text(), c.Typed);
            Retype(box, "Fixed");
            // A usable name makes Return save and close the dialog as Ok does.
            QTest::keyClick(box, Qt::Key_Return);
        }));
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(State.App.*c.Setting, "Fixed");
        State.App.*c.Setting = before;
    }
}
