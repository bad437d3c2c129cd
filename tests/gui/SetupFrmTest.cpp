/*
 * Tests the first-run set-up dialog that finds a project space in one of three ways: choosing a
 * folder, importing a registry export whose drive-letter data path is mapped to a folder here, or
 * writing the sample into the program folder. The fixture points the VARNEL_REGISTRY environment
 * variable at Home/Registry.reg and builds TSetupFrm over Prompt, Home and that store. Run
 * activates the dialog before driving it so Alt mnemonics reach it, then returns Execute's result:
 * the chosen space, or nullopt when cancelled. DataPath reads back the DATAPATH value written
 * under the system key; the last test checks that the program's Start shows this dialog before the
 * login.
 */
#include "GuiFixture.h"

#include "app/SetupFrm.h"
#include "app/VarnelMainFrm.h"
#include "app/VarnelProgram.h"
#include "platform/RegistryStore.h"
#include "settings/ProjectSpace.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>

namespace {

const QString BrowseSpace = QStringLiteral(
    "Project space\nThe folder that holds System, with the project list, and Projects.");

// The set-up dialog over a program folder without a registry: the registry
// store of the test is Home/Registry.reg.
class SetupFrmTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        Store = Home + "/Registry.reg";
        // Resetting first destroys the previous TScopedEnv before the new one is constructed,
        // rather than after it.
        Registry.reset();
        Registry = std::make_unique<TScopedEnv>("VARNEL_REGISTRY", Store);
        Setup = std::make_unique<TSetupFrm>(Prompt, Home, Store);
    }

    template <class T> T* Child(const char* name) { return Named<T>(*Setup, name); }
    void Ok() { QTest::mouseClick(Child<QPushButton>("btnOk"), Qt::LeftButton); }
    QString DataPath() const {
        const TRegistryStore store = TRegistryStore::Load(Store);
        const TRegValue* value =
            store.FindValue(QStringLiteral("HKEY_LOCAL_MACHINE\\") + OstraneSystemKey, "DATAPATH");
        // The stored bytes are read as a null-terminated UTF-16 string; a missing value gives an
        // empty string.
        return value ? QString::fromUtf16(reinterpret_cast<const char16_t*>(value->Data.data()))
                     : QString();
    }
    // Runs the dialog; `steps` drive it once it shows and is active (so
    // that its mnemonics work).
    std::optional<QString> Run(std::function<void()> steps) {
        WhenShown(Setup.get(), [this, steps = std::move(steps)] {
            Setup->activateWindow();
            // Activation completes asynchronously, so it is polled for up to five seconds before
            // the steps run.
            QTRY_VERIFY_WITH_TIMEOUT(Setup->isActiveWindow(), 5000);
            steps();
        });
        return Setup->Execute("No project space was found.");
    }

    QString Store;
    std::unique_ptr<TSetupFrm> Setup;
};

TEST_F(SetupFrmTest, AFolderIsTakenWhenItIsAProjectSpaceAndExplainedWhenItIsNot) {
    const QString bare = Temp.filePath("bare");
    QDir().mkpath(bare);
    // Queued in order: the first browse returns an empty folder, refused with the warning
    // ProjectSpaceProblem gives for it; the second browse returns the sample space.
    Prompt.ExpectBrowseFolder(BrowseSpace, bare)
        .ExpectMessage(ProjectSpaceProblem(bare), TMsgType::Warning, TMsgButtons::Ok)
        .ExpectBrowseFolder(BrowseSpace, Space);
    const auto chosen = Run([this] {
        EXPECT_EQ(Child<QLabel>("lblReason")->text(), "No project space was found.");
        EXPECT_TRUE(Child<QRadioButton>("rbFolder")->isChecked());
        EXPECT_FALSE(Child<QLineEdit>("edtRegistry")->isEnabled());
        QTest::mouseClick(Child<QPushButton>("btnFolder"), Qt::LeftButton);
        // Ok with the empty folder keeps the dialog open and writes no store.
        Ok();
        // Still open, nothing written.
        EXPECT_TRUE(Setup->isVisible());
        EXPECT_FALSE(QFile::exists(Store));
        QTest::mouseClick(Child<QPushButton>("btnFolder"), Qt::LeftButton);
        // Return in the folder box confirms as Ok does.
        QTest::keyClick(Child<QLineEdit>("edtFolder"), Qt::Key_Return);
    });
    EXPECT_EQ(chosen, Space);
    EXPECT_EQ(DataPath(), Space);
}

TEST_F(SetupFrmTest, ARegistryExportIsImportedWithItsDriveLetterPathMappedHere) {
    const QString notes = Temp.filePath("notes.reg");
    WriteTestFile(notes, "a shopping list\n");
    const QString exported = Temp.filePath("machine.reg");
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // Written as UTF-16 little endian with a byte order mark, with DATAPATH given as a
    // drive-letter path.
    WriteTestFile(
        exported,
        utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" +
              OstraneSystemKey +
              "]\r\n\"DATAPATH\"=\"F:\\\\Ostrane\\\\Data\"\r\n\"LASTUSER\"=\"jsmith\"\r\n"));
    // The text file is refused for its first line; the export is then taken, and a folder is
    // browsed for its data path to map to.
    Prompt.ExpectBrowseFile("Registry export", notes)
        .ExpectMessage(notes + " is not a registry file: its first line is neither \"Windows "
                               "Registry Editor Version 5.00\" nor \"REGEDIT4\"",
                       TMsgType::Warning, TMsgButtons::Ok)
        .ExpectBrowseFile("Registry export", exported)
        .ExpectBrowseFolder(BrowseSpace, Space);
    const auto chosen = Run([this] {
        // By keyboard: Alt+I takes the import.
        QTest::keyClick(Setup->windowHandle(), Qt::Key_I, Qt::AltModifier);
        // A mnemonic clicks its button after a short animation.
        QTRY_VERIFY_WITH_TIMEOUT(Child<QRadioButton>("rbImport")->isChecked(), 2000);
        EXPECT_FALSE(Child<QLineEdit>("edtFolder")->isEnabled());
        QTest::mouseClick(Child<QPushButton>("btnRegistry"), Qt::LeftButton);
        // Before a valid export is read the label names no path; afterwards it quotes the export's
        // data path.
        EXPECT_EQ(Child<QLabel>("lblDataPath")->text(), "Its data path is this folder here:");
        Ok();
        EXPECT_TRUE(Setup->isVisible());
        QTest::mouseClick(Child<QPushButton>("btnRegistry"), Qt::LeftButton);
        EXPECT_EQ(Child<QLabel>("lblDataPath")->text(),
                  "Its data path, F:\\Ostrane\\Data, is this folder here:");
        QTest::mouseClick(Child<QPushButton>("btnMapped"), Qt::LeftButton);
        Ok();
    });
    EXPECT_EQ(chosen, Space);
    EXPECT_EQ(DataPath(), Space);
    // The store begins with the export's bytes unchanged, while DATAPATH reads back as the mapped
    // folder.
    EXPECT_TRUE(ReadTestFile(Store).startsWith(ReadTestFile(exported)));
}

TEST_F(SetupFrmTest, TheSampleIsWrittenIntoTheProgramFolder) {
    const auto chosen = Run([this] {
        // Alt+S picks the sample; after Ok the sample is written under Home, is a valid project
        // space and is recorded as the data path.
        QTest::keyClick(Setup->windowHandle(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Child<QRadioButton>("rbSample")->isChecked(), 2000);
        Ok();
    });
    EXPECT_EQ(chosen, Home + "/Sample");
    EXPECT_EQ(ProjectSpaceProblem(Home + "/Sample"), QString());
    EXPECT_EQ(DataPath(), Home + "/Sample");
}

TEST_F(SetupFrmTest, CancelChangesNothing) {
    EXPECT_EQ(Run([this] {
                  // Even with a valid space typed, Escape returns nullopt and creates no store.
                  QTest::keyClicks(Child<QLineEdit>("edtFolder"), Space);
                  QTest::keyClick(Setup.get(), Qt::Key_Escape);
              }),
              std::nullopt);
    EXPECT_FALSE(QFile::exists(Store));
}

// A first start without a project space: the set-up comes before anything
// else; cancelled, the program ends having written nothing, else it goes on
// to the login over the space chosen.
TEST_F(SetupFrmTest, AFirstStartWithoutAProjectSpaceSetsOneUpFirst) {
    // Home is emptied so Start finds no project space.
    QDir(Home).removeRecursively();
    QDir().mkpath(Home);
    {
        TVarnelProgram program(Prompt);
        // First start: the set-up dialog is answered as cancelled, Start returns false and Home
        // stays empty.
        Prompt.ExpectDialog<QString>("TSetupFrm", std::nullopt);
        EXPECT_FALSE(program.Start({}));
        EXPECT_EQ(FolderEntries(Home), QStringList());
    }
    TVarnelProgram program(Prompt);
    // Second start: the set-up runs for real, the login is answered with a user name and the
    // project choice is cancelled; Start is still expected to return true.
    Prompt.ExpectDialogRun("TSetupFrm")
        .ExpectDialog<QString>("TLoginFrm", QString("estimator"))
        .ExpectDialog<TOpenRec>("TOpenProjectFrm", std::nullopt);
    // The dialog is made by Start: it is found once it shows.
    const auto shown = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->objectName() == "TSetupFrm" ? modal : nullptr;
    };
    When([shown] { return shown() != nullptr; },
         [this, shown] {
             auto* folder = Named<QLineEdit>(*shown(), "edtFolder");
             QTest::keyClicks(folder, Space);
             QTest::keyClick(folder, Qt::Key_Return);
         });
    EXPECT_TRUE(program.Start({}));
    // The remaining expectations are used after Start returns, so Pending is polled down to zero.
    QTRY_COMPARE_WITH_TIMEOUT(Prompt.Pending(), std::size_t{0}, 5000);
    EXPECT_EQ(program.State().Ostrane.DataPath, Space);
}

} // namespace
