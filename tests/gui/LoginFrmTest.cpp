/*
 * Drives the real login dialog through its widgets: its texts and 20-character limit, Enter
 * returning the trimmed name while a blank name keeps it open, Escape giving no name, and start-up
 * running the login and open-project dialogs in turn. Input reaches a modal dialog from WhenShown
 * callbacks, queued before Execute, which fire from inside its event loop once the dialog shows.
 */
#include "GuiFixture.h"

#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"
#include "app/StartDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class LoginFrmTest : public GuiTest {
protected:
    QLineEdit* Edit() { return Login.findChild<QLineEdit*>("edtUserName"); }
    QPushButton* Button(const char* name) { return Login.findChild<QPushButton*>(name); }

    TLoginFrm Login;
};

} // namespace

TEST_F(LoginFrmTest, ShowsItsTextsAndTheCurrentName) {
    Login.LoginUserName = "estimator";
    Login.show();
    EXPECT_EQ(Login.windowTitle(), "Login to Ostrane");
    EXPECT_EQ(Login.findChild<QLabel*>("pnlHeader")->text(), "Please Enter your User Name");
    EXPECT_EQ(Login.findChild<QLabel*>("lblName")->text(), " Name");
    EXPECT_EQ(Button("btnOkOk")->text(), "&OK");
    EXPECT_EQ(Button("btnCancel")->text(), "&Cancel");
    EXPECT_TRUE(Button("btnOkOk")->isDefault());
    EXPECT_EQ(Edit()->text(), "estimator");
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), Edit(), 2000);
    EXPECT_FALSE(Edit()->hasSelectedText());
    // At most 20 characters can be typed.
    Edit()->clear();
    // Of the 26 letters typed only the first 20 stay, "abcdefghijklmnopqrst".
    QTest::keyClicks(Edit(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Edit()->text(), "abcdefghijklmnopqrst");
}

TEST_F(LoginFrmTest, EnterTakesTheTrimmedNameAndABlankNameKeepsTheDialogOpen) {
    // Queued before Execute, as Execute blocks in the dialog's own loop until it closes.
    WhenShown(&Login, [this] {
        Edit()->clear();
        QTest::keyClicks(Edit(), "   ");
        QTest::mouseClick(Button("btnOkOk"), Qt::LeftButton);
        // Still open, the focus back in the field.
        EXPECT_TRUE(Login.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Edit());
        QTest::keyClicks(Edit(), "jsmith ");
        QTest::keyClick(Edit(), Qt::Key_Return);
    });
    // The typed "jsmith " comes back trimmed and is also stored in LoginUserName.
    EXPECT_EQ(Login.Execute("estimator"), "jsmith");
    EXPECT_EQ(Login.LoginUserName, "jsmith");
}

TEST_F(LoginFrmTest, EscapeCancels) {
    WhenShown(&Login, [this] {
        QTest::keyClicks(Edit(), "other");
        QTest::keyClick(Edit(), Qt::Key_Escape);
    });
    // Escape discards the typed "other" and Execute returns std::nullopt.
    EXPECT_EQ(Login.Execute("estimator"), std::nullopt);
}

TEST_F(LoginFrmTest, StartUpRunsTheRealDialogsThroughTheSeam) {
    TOpenProject logic(State, Prompt);
    TOpenProjectFrm open(logic, Prompt);
    Prompt.ExpectDialogRun("TLoginFrm").ExpectDialogRun("TOpenProjectFrm");
    // Login cancelled: the registry's last user stays; then the project
    // dialog pre-selects the most recent project and Enter opens it.
    WhenShown(&Login, [this, &open] {
        QTest::keyClick(Edit(), Qt::Key_Escape);
        // Armed only inside the login callback, so the wait for the project dialog begins after
        // the login was cancelled.
        WhenShown(&open, [&open] {
            QTest::keyClick(open.findChild<QWidget*>("dbGridProjects"), Qt::Key_Return);
        });
    });
    // StartDialogs hands the two real dialogs to GetUserAndProject, whose runs match the two
    // expected dialog runs.
    GetUserAndProject(State, {}, logic, StartDialogs(Login, open), Prompt);
    EXPECT_EQ(State.Ostrane.UserName, "estimator");
    EXPECT_TRUE(logic.OpenRec.Selected);
    EXPECT_EQ(logic.OpenRec.LongName, "Worked Example");
}
