/*
 * Tests the startup routines that read the current user's details from the Users table in the
 * project space's System folder, point the session's net file folder at the data path, and set the
 * session's private folder according to how many copies are running. Each test runs a routine
 * against the fixture's shared State and scripted Prompt. It then checks State.Ostrane or
 * Session(), and the lines the routine logged. Any message the routine should show is given to
 * Prompt before the call.
 */
#include "EstimatingFixture.h"

#include "db/Table.h"
#include "db/format/ParadoxTable.h"
#include "estimating/OstraneSystem.h"

TEST_F(EstimatingTest, FillmyUserTakesTheUsersRow) {
    const struct {
        QString User;
        QString FullName, Title, Mobile, Email;
    } cases[] = {
        {"estimator", "Dana Whitfield", "Senior Estimator", "+44 7700 900123",
         "dana.whitfield@example.com"},
        // No full name in the row: the user name stands in.
        {"trainee", "trainee", "Trainee Estimator", "+44 7700 900456", "trainee@example.com"},
        // Not in the table: the details stay as they were.
        {"nobody", "kept", "kept", "kept", "kept"},
    };
    for (const auto& c : cases) {
        State.Ostrane.UserName = c.User;
        // Each pass presets all four fields to "kept", so the last case can tell fields that were
        // left alone from fields that were overwritten.
        State.Ostrane.FullName = State.Ostrane.Title = State.Ostrane.Mobile = State.Ostrane.Email =
            "kept";
        FillmyUser(State, Prompt);
        EXPECT_EQ(State.Ostrane.FullName, c.FullName) << c.User.toStdString();
        EXPECT_EQ(State.Ostrane.Title, c.Title);
        EXPECT_EQ(State.Ostrane.Mobile, c.Mobile);
        EXPECT_EQ(State.Ostrane.Email, c.Email);
    }
    // The routine logs the folder it opens the users table from, which is the System folder below
    // the project space.
    EXPECT_TRUE(Logged("FillmyUser DataBaseName = " + Space + "/System"));
}

// Users.db is replaced by a table with only a UserName field. A matching row still sets FullName
// from the user name and empties Title, Mobile and Email instead of keeping "old".
TEST_F(EstimatingTest, FillmyUserWithAOneFieldUsersTableHasNoDetails) {
    const std::filesystem::path users = (Space + "/System/Users.db").toStdString();
    DeleteParadoxTable(users, TFileEnv::Default());
    TParadoxWriter writer(users, {{"UserName", TFieldType::Alpha, 20, 0, 1}}, 1, 1252,
                          TFileEnv::Default());
    writer.Append({QString("estimator")});
    writer.Commit();
    State.Ostrane.FullName = State.Ostrane.Title = State.Ostrane.Mobile = State.Ostrane.Email =
        "old";
    FillmyUser(State, Prompt);
    EXPECT_EQ(State.Ostrane.FullName, "estimator");
    EXPECT_EQ(State.Ostrane.Title, "");
    EXPECT_EQ(State.Ostrane.Mobile, "");
    EXPECT_EQ(State.Ostrane.Email, "");
}

// The expected text is obtained by opening the deleted table the same way, so the engine's wording
// is not hard-coded. FillmyUser must show exactly that text as an information box, log it and
// leave FullName as it was.
TEST_F(EstimatingTest, FillmyUserReportsAMissingUsersTable) {
    DeleteParadoxTable((Space + "/System/Users.db").toStdString(), TFileEnv::Default());
    QString engineText;
    try {
        TTable t;
        t.SetDatabaseName(Space + "/System");
        t.SetTableName("Users.db");
        t.Open();
    } catch (const EDBEngineError& e) {
        engineText = e.Message();
    }
    // An empty engineText would mean the open did not fail, which would make the expectations
    // below meaningless.
    ASSERT_FALSE(engineText.isEmpty());
    Prompt.ExpectMessage(engineText, TMsgType::Information, TMsgButtons::Ok);
    State.Ostrane.FullName = "kept";
    FillmyUser(State, Prompt);
    EXPECT_EQ(State.Ostrane.FullName, "kept");
    EXPECT_TRUE(Logged("FillmyUser " + engineText));
}

// Folder names that differ only in letter case count as the same folder. The session keeps the
// lowercase path, the uppercase spelling is not created and nothing is logged.
TEST_F(EstimatingTest, SetNetFileDirComparesWithoutRegardToCase) {
    const QString lower = Temp.filePath("estimates");
    ASSERT_TRUE(QDir().mkpath(lower));
    Session().SetNetFileDir(lower);
    State.Ostrane.DataPath = Temp.filePath("ESTIMATES");
    SetNetFileDir(State, Prompt);
    EXPECT_EQ(Session().NetFileDir(), lower);
    EXPECT_FALSE(QFileInfo::exists(State.Ostrane.DataPath)); // not even created
    EXPECT_TRUE(LogLines().isEmpty());

    // Another folder is created, set and logged.
    State.Ostrane.DataPath = Temp.filePath("other/space");
    SetNetFileDir(State, Prompt);
    EXPECT_EQ(Session().NetFileDir(), State.Ostrane.DataPath);
    EXPECT_TRUE(QFileInfo(State.Ostrane.DataPath).isDir());
    EXPECT_TRUE(Logged("SetNetFileDir - Session.NetFileDir = " + State.Ostrane.DataPath));
}

// With one running copy, the private folder is created, set on the session and logged.
TEST_F(EstimatingTest, SetPrivateDirInTheOnlyRunningCopy) {
    const QString priv = Home + "/Priv/estimating_tests";
    SetPrivateDir(priv, 1, Prompt);
    EXPECT_EQ(Session().PrivateDir(), priv);
    EXPECT_TRUE(QFileInfo(priv).isDir());
    EXPECT_TRUE(Logged("SetPrivateDir - Session.PrivateDir = " + priv));
}

// With a second copy running, the private folder is left empty and exactly two lines are logged.
// The first gives the reason with the instance count, and the second gives the default.
TEST_F(EstimatingTest, SetPrivateDirWithASecondRunningCopyLeavesTheDefault) {
    const QString priv = Home + "/Priv/estimating_tests";
    SetPrivateDir(priv, 2, Prompt); // no message box: the scripted prompt expects none
    EXPECT_EQ(Session().PrivateDir(), "");
    const QStringList lines = LogLines();
    // The ASSERT ends the test before lines[0] and lines[1] are read if there are fewer than two
    // lines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("SetStartupValues - session.privatedir not set. Instances = 2"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("Default Session.PrivateDir = ")) << lines[1].toStdString();
}
