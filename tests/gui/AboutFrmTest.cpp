/*
 * Tests the About form: its labels are filled from the version information, and its memo lists the
 * options in force as AboutLines gives them for State.App and State.Ostrane. The memo is rebuilt
 * on each show, so text a user typed is dropped. ShowAbout runs the form as a dialog through the
 * prompt seam. The fixture builds one form per test over an app record with milestone logging off.
 */
#include "GuiFixture.h"

#include "app/AboutFrm.h"
#include "platform/VersionInfo.h"
#include "settings/AboutText.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class AboutFrmTest : public GuiTest {
protected:
    // Milestone logging off and CollapseTasks 1 make the baseline memo 28 lines, with the tasks
    // grouping shown as Category.
    void SetUp() override {
        GuiTest::SetUp();
        InitAppRec(State);
        State.App.IncMileLog = false;
        State.App.CollapseTasks = 1;
    }

    // Finds a child widget of the form by its object name; Lines splits the memo's plain text at
    // newlines.
    template <class T> T* Child(const char* name) { return Named<T>(Form, name); }
    QString Text(const char* label) { return Child<QLabel>(label)->text(); }
    QStringList Lines() { return Child<QPlainTextEdit>("Memo1")->toPlainText().split('\n'); }

    // Built when the fixture is constructed, before SetUp sets State, so the memo shows only what
    // each show reads.
    TAboutFrm Form{State};
};

} // namespace

TEST_F(AboutFrmTest, ShowsTheVersionInformationAndTheOptionsInForce) {
    // The label keeps its design text until the form is shown.
    EXPECT_EQ(Text("lblProductName"), "Product Name"); // until filled
    Form.show();
    EXPECT_EQ(Form.windowTitle(), "About");
    EXPECT_EQ(Form.size(), QSize(592, 426));
    EXPECT_EQ(Text("lblProductName"), VersionInfo().ProductName);
    EXPECT_EQ(Text("lblVersion"), "File version: " + VersionInfo().FileVersion);
    EXPECT_EQ(Text("lblCompiled"), "Compiled: " + ExecutableDateTime());
    EXPECT_EQ(Text("lblCopyright"), "Copyright: " + VersionInfo().LegalCopyright);
    EXPECT_EQ(Text("lblCopyright").count("Copyright", Qt::CaseInsensitive), 1);
    EXPECT_EQ(Text("lblComments"), "Comments: " + VersionInfo().Comments);
    EXPECT_EQ(Child<QLabel>("lblComments")->width(), 479);
    EXPECT_FALSE(Child<QLabel>("imgProgIcon")->pixmap().isNull());
    EXPECT_EQ(Child<QPushButton>("btnOK")->text(), "OK");
    EXPECT_TRUE(Child<QPushButton>("btnOK")->isDefault());
    EXPECT_FALSE(Child<QPlainTextEdit>("Memo1")->isReadOnly());

    // Without milestone logging: 28 lines.
    EXPECT_EQ(Lines(), AboutLines(State.App, State.Ostrane));
    EXPECT_EQ(Lines().size(), 28);
    EXPECT_EQ(Lines()[2], "\tConnect\t" + Home);
    EXPECT_EQ(Lines()[25], "\tTasks sum by\tCategory");
}

TEST_F(AboutFrmTest, EachShowingListsTheStateAnewWithoutDuplicates) {
    Form.show();
    Child<QPlainTextEdit>("Memo1")->appendPlainText("typed by the user");
    Form.reject();

    // Milestone logging of the third milestone: 29 lines; an unknown grouping: NA.
    State.App.IncMileLog = true;
    State.App.MileIndex = 2;
    State.App.CollapseTasks = 5;
    Form.show();
    const QStringList lines = Lines();
    EXPECT_EQ(lines.size(), 29);
    EXPECT_EQ(lines[13], "\tMilestone\t\tM3: " + State.Ostrane.Labels.Mile[3]);
    EXPECT_EQ(lines[26], "\tTasks sum by\tNA");
    EXPECT_FALSE(lines.contains("typed by the user"));
    Form.reject();

    // Showing again with unchanged State gives the same lines, so nothing piles up between shows.
    Form.show();
    EXPECT_EQ(Lines(), lines);
}

TEST_F(AboutFrmTest, VersionLabelsFillWithoutShowingAndTheCommandRunsThroughTheSeam) {
    Form.FillVersionLabels();
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Text("lblVersion"), "File version: " + VersionInfo().FileVersion);
    EXPECT_EQ(Child<QPlainTextEdit>("Memo1")->toPlainText(), "Memo1");

    Prompt.ExpectDialogRun("TAboutFrm");
    // Pressing Return on the default OK button ends the modal run that ShowAbout starts.
    WhenShown(&Form, [this] { QTest::keyClick(Child<QPushButton>("btnOK"), Qt::Key_Return); });
    ShowAbout(Form, Prompt);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Lines().size(), 28);
}
