/*
 * Tests the login step: LoginName's trimming, and GetUserAndProject choosing the user and the
 * project from command-line arguments, the login dialog and the project dialog. LoginTest points
 * VARNEL_REGISTRY at the sample space's registry file, so the last user and the recent projects
 * come from there. Dialog answers are either scripted with ExpectDialog, in which case the
 * TStartDialogs callbacks must never run, or allowed with ExpectDialogRun, which calls the
 * callbacks passed in.
 */
#include "EstimatingFixture.h"

#include "estimating/Login.h"

namespace {

// Dialogs that must not run: a scripted prompt answers for them.
const TStartDialogs NoDialogs{[](const QString&) -> std::optional<QString> {
                                  ADD_FAILURE() << "login dialog ran";
                                  return std::nullopt;
                              },
                              []() -> std::optional<TOpenRec> {
                                  ADD_FAILURE() << "project dialog ran";
                                  return std::nullopt;
                              }};

// The sample registry: last user "estimator", recent projects.
class LoginTest : public EstimatingTest {
protected:
    void SetUp() override {
        EstimatingTest::SetUp();
        // This is set after the base SetUp because Space is only filled in there.
        Registry = std::make_unique<TScopedEnv>("VARNEL_REGISTRY", Space + "/Registry.reg");
    }
    std::unique_ptr<TScopedEnv> Registry;
};

} // namespace

TEST(LoginName, DropsBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(LoginName("  jsmith \t"), "jsmith");
    // A control character at the start and CRLF at the end are removed, while the blank inside the
    // name stays.
    EXPECT_EQ(LoginName("\x01j smith\r\n"), "j smith");
    // Input made only of blanks trims down to an empty name.
    EXPECT_EQ(LoginName(" \t "), "");
    EXPECT_EQ(LoginName(""), "");
}

TEST_F(LoginTest, ACommandLineTitleSkipsTheLogin) {
    TOpenProject open(State, Prompt);
    // The first argument matches "Worked Example" regardless of case and the second is ignored. No
    // login dialog runs, so the user comes from State, while the full name and the recent projects
    // are filled in from the sample data.
    GetUserAndProject(State, {"worked EXAMPLE", "ignored"}, open, NoDialogs, Prompt);
    EXPECT_TRUE(open.OpenRec.Selected);
    EXPECT_EQ(open.OpenRec.LongName, "Worked Example");
    EXPECT_EQ(State.Ostrane.UserName, "estimator");
    EXPECT_EQ(State.Ostrane.FullName, "Dana Whitfield");
    EXPECT_EQ(State.Ostrane.MRU[2], "Riverside Clinic Fit-out");
    EXPECT_EQ(open.LastProject, "Worked Example");
    // The first command-line argument is logged as given, before any matching.
    EXPECT_TRUE(Logged("Command param 1 = worked EXAMPLE"));
    EXPECT_TRUE(Logged("User = estimator"));
}

TEST_F(LoginTest, AnUnknownCommandLineTitleShowsTheProjectDialog) {
    TOpenProject open(State, Prompt);
    TOpenRec chosen{true, ProjectFolder("RIVERSIDE"), "RIVERSIDE", "Riverside Clinic Fit-out"};
    Prompt.ExpectDialog<TOpenRec>("TOpenProjectFrm", chosen);
    // No project has this title, so the project dialog is shown and its scripted answer becomes
    // the choice. LastProject still holds the registry's last project.
    GetUserAndProject(State, {"Harbour Warehouse"}, open, NoDialogs, Prompt);
    EXPECT_EQ(open.LastProject, "Worked Example");
    EXPECT_EQ(open.OpenRec.ShortName, "RIVERSIDE");
    EXPECT_TRUE(open.OpenRec.Selected);
}

TEST_F(LoginTest, TheLoginDecidesTheUserAndCancelKeepsTheLastOne) {
    TOpenProject open(State, Prompt);
    // Confirmed: the new name; the project dialog is cancelled, nothing chosen.
    Prompt.ExpectDialog<QString>("TLoginFrm", QString("trainee"))
        .ExpectDialog<TOpenRec>("TOpenProjectFrm", std::nullopt);
    GetUserAndProject(State, {}, open, NoDialogs, Prompt);
    EXPECT_EQ(State.Ostrane.UserName, "trainee");
    // With no full name on record for the new user, the user name is used as the full name.
    EXPECT_EQ(State.Ostrane.FullName, "trainee");
    EXPECT_FALSE(open.OpenRec.Selected);
    EXPECT_TRUE(Logged("User = trainee"));

    // Cancelled: the user stays; the real dialogs get the current name.
    State.Ostrane.UserName = "estimator";
    QString shownName;
    // This callback records the name it was handed and then cancels.
    const TStartDialogs dialogs{[&](const QString& name) -> std::optional<QString> {
                                    shownName = name;
                                    return std::nullopt;
                                },
                                [] { return std::optional<TOpenRec>(); }};
    // ExpectDialogRun lets the supplied callbacks run instead of answering for them.
    Prompt.ExpectDialogRun("TLoginFrm").ExpectDialogRun("TOpenProjectFrm");
    GetUserAndProject(State, {}, open, dialogs, Prompt);
    // The login dialog is offered the current user's name.
    EXPECT_EQ(shownName, "estimator");
    EXPECT_EQ(State.Ostrane.UserName, "estimator");
    EXPECT_FALSE(open.OpenRec.Selected);
}
