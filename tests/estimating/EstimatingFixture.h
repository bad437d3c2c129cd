/*
 * Gives every test a fresh temporary folder holding a sample project space and a program folder.
 * VARNEL_HOME points at the program folder, and the program state is reset to point at both
 * folders. The database session is shared by the whole process, so it is reset both before and
 * after each test. Tests build paths through ProjectFolder, script dialogs through Prompt, and
 * check what the code under test logged through Logged.
 */
#pragma once

#include "db/Session.h"
#include "settings/ProgramState.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedPrompt.h"
#include "support/TestFiles.h"
#include "varnel-sample/SampleSpace.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// A sample project space (worked example and clinic estimate) in a temporary
// folder, the program folder beside it, fresh records and a fresh session.
class EstimatingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        Space = Temp.filePath("space");
        Home = Temp.filePath("home");
        ASSERT_TRUE(QDir().mkpath(Home));
        // Held in a member so the variable stays set for the whole test.
        HomeEnv = std::make_unique<TScopedEnv>("VARNEL_HOME", Home);
        WriteSampleSpace(Space.toStdString(), std::nullopt);
        State.App = TAppRec();
        State.App.ExePath = Home;
        State.Ostrane = TOstraneRec();
        State.Ostrane.DataPath = Space;
        State.Ostrane.UserName = "estimator";
        ResetSession();
    }
    void TearDown() override { ResetSession(); }

    // Closing the session, dropping its connections and clearing both directories keeps one test's
    // open tables and settings from reaching the next.
    static void ResetSession() {
        Session().Close();
        Session().DropConnections();
        Session().SetNetFileDir(QString());
        Session().SetPrivateDir(QString());
    }

    QString ProjectFolder(const QString& shortName) const {
        return Space + "/Projects/" + shortName;
    }
    QStringList LogLines() const {
        const QString path = Home + "/DEBUG.LOG";
        if (!QFile::exists(path))
            return {};
        // SkipEmptyParts drops the empty piece left after the final newline.
        return QString::fromUtf8(ReadTestFile(path)).split('\n', Qt::SkipEmptyParts);
    }
    // True when some DEBUG.LOG line ends in `text` (entries carry a time stamp).
    bool Logged(const QString& text) const {
        // Matching on the end of the trimmed line skips the time stamp at the start of each entry.
        for (const QString& line : LogLines())
            if (line.trimmed().endsWith(text))
                return true;
        return false;
    }

    QTemporaryDir Temp;
    QString Space;
    QString Home;
    std::unique_ptr<TScopedEnv> HomeEnv;
    TScriptedPrompt Prompt;
    TProgramState State;
};
