/*
 * Tests how a folder is judged a project space, how the program's start finds one, how the data
 * path is written into the registry store, and how a registry export is read and imported. The
 * fixture builds folders with MakeSpace, reads DATAPATH back from the store file with DataPath,
 * writes a UTF-16 export with WriteExport, and turns a thrown std::runtime_error into its message
 * with Error. That lets every check compare plain strings. Each refused write is also checked to
 * leave the store file byte for byte as it was.
 */
#include "SettingsFixture.h"

#include "platform/RegistryStore.h"
#include "settings/OstraneRec.h"
#include "settings/ProjectSpace.h"

#include <QFile>
#include <QStringEncoder>

#include <stdexcept>

namespace {

// A function, not a global: the key's name is a global of another file.
QString SystemKey() {
    // Gives the full key name, as the export writes it and as FindValue is asked for it.
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + OstraneSystemKey;
}
QString LabelsKey() {
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + OstraneLabelsKey;
}

// Builds on the shared settings fixture with helpers that build spaces, read the store and capture
// errors.
class ProjectSpaceTest : public TSettingsFixture {
protected:
    // A project space as far as the checks look: the folders and the list.
    QString MakeSpace(const QString& name, const QString& system = "System",
                      const QString& list = "Projname.db", const QString& projects = "Projects") {
        const QString folder = FDir.filePath(name);
        // An empty system name skips the list too, since the list lives inside that folder.
        if (!system.isEmpty()) {
            QDir().mkpath(folder + '/' + system);
            if (!list.isEmpty())
                WriteTestFile(folder + '/' + system + '/' + list, "");
        }
        if (!projects.isEmpty())
            QDir().mkpath(folder + '/' + projects);
        // Makes the folder even when every part is skipped, so an empty space is reported as
        // lacking parts rather than as no folder.
        QDir().mkpath(folder);
        return folder;
    }
    // Loads the store file afresh on each call and returns empty when DATAPATH is absent.
    // Otherwise it reads the value's bytes as UTF-16 text up to the first zero character.
    QString DataPath(const QString& file) const {
        const TRegistryStore store = TRegistryStore::Load(file);
        const TRegValue* value = store.FindValue(SystemKey(), QStringLiteral("DATAPATH"));
        if (!value)
            return {};
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(value->Data.constData()))
            .section(QChar(0), 0, 0);
    }
    // A registry export as regedit writes it: UTF-16LE, a drive-letter path.
    QString WriteExport(const QString& name, const QString& dataPath) {
        const QString text = "Windows Registry Editor Version 5.00\r\n\r\n[" + SystemKey() +
                             "]\r\n\"DATAPATH\"=\"" + QString(dataPath).replace("\\", "\\\\") +
                             "\"\r\n\"LASTUSER\"=\"jsmith\"\r\n\r\n[" + LabelsKey() +
                             "]\r\n\"Mile1\"=\"Take-off checked\"\r\n";
        // Writes a byte order mark followed by UTF-16LE text, the form the import is expected to
        // take.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        const QString file = FDir.filePath(name);
        WriteTestFile(file, utf16(text));
        return file;
    }
    // Returns the message of a std::runtime_error, or an empty string when the step throws
    // nothing. Any other exception passes through.
    static QString Error(const std::function<void()>& step) {
        try {
            step();
        } catch (const std::runtime_error& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
};

// Names are matched without regard to case ("SYSTEM", "PROJNAME.DB"). Without System the list is
// not reported on its own, and the missing parts are joined into one sentence.
TEST_F(ProjectSpaceTest, AFolderIsAProjectSpaceWhenItHasSystemWithTheListAndProjects) {
    struct TCase {
        const char* Name;
        QString System, List, Projects;
        QString Problem; // empty: a project space
    } cases[] = {
        {"whole", "System", "Projname.db", "Projects", ""},
        {"other case", "SYSTEM", "PROJNAME.DB", "projects", ""},
        {"no system", "", "", "Projects", "it lacks the folder System with the project list."},
        {"no list", "System", "", "Projects", "it lacks the project list System/Projname.db."},
        {"no projects", "System", "Projname.db", "", "it lacks the folder Projects."},
        {"empty", "", "", "",
         "it lacks the folder System with the project list and the folder Projects."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = MakeSpace(c.Name, c.System, c.List, c.Projects);
        const QString problem = ProjectSpaceProblem(folder);
        if (c.Problem.isEmpty())
            EXPECT_EQ(problem, QString());
        else
            EXPECT_EQ(problem, folder + " is not a project space of Ostrane: " + c.Problem);
    }
    // A path that does not exist, and an empty path, each get their own message before any part is
    // checked.
    EXPECT_EQ(ProjectSpaceProblem(FDir.filePath("missing")),
              FDir.filePath("missing") + " is not a folder.");
    EXPECT_EQ(ProjectSpaceProblem({}), "No folder is given.");
}

// With no registry the lookup finds nothing. The unchanged folder listing shows that looking
// creates no store file.
TEST_F(ProjectSpaceTest, TheStartFindsTheDataPathOrTheProgramFolderAndWritesNothing) {
    const QString space = MakeSpace("space");
    const QStringList before = FolderEntries(FDir.path());
    EXPECT_EQ(FoundProjectSpace(FStore, FHome), QString());
    EXPECT_EQ(FolderEntries(FDir.path()), before) << "no registry written by the look";

    WriteRegistry("[OST\\SYSTEM]\n\"DATAPATH\"=\"" + space + "/\"\n");
    // The stored path has a trailing slash, but the space comes back without it.
    EXPECT_EQ(FoundProjectSpace(FStore, FHome), space);

    // A data path that is gone: the program folder's parent holds one.
    WriteRegistry("[OST\\SYSTEM]\n\"DATAPATH\"=\"F:\\\\Ostrane\\\\Data\"\n");
    const QString inSpace = space + "/bin";
    QDir().mkpath(inSpace);
    // The program folder is space/bin, whose parent is a project space, so the result is that
    // parent written unshortened as "/..".
    EXPECT_EQ(FoundProjectSpace(FStore, inSpace), inSpace + "/..");
    // FHome is not inside a project space, so with the data path gone nothing is found.
    EXPECT_EQ(FoundProjectSpace(FStore, FHome), QString());

    // A space whose list is gone is still the one set up: opening it reports
    // the fault. A data path that is not text fails as the start's reading.
    const QString damaged = MakeSpace("damaged", "System", "", "Projects");
    WriteRegistry("[OST\\SYSTEM]\n\"DATAPATH\"=\"" + damaged + "\"\n");
    EXPECT_EQ(FoundProjectSpace(FStore, FHome), damaged);
    WriteRegistry("[OST\\SYSTEM]\n\"DATAPATH\"=dword:00000007\n");
    // The same text as the start's own reading gives for a value of the wrong type.
    EXPECT_EQ(Error([&] { FoundProjectSpace(FStore, FHome); }), "Invalid data type for 'DATAPATH'");
}

// The written path reads back both from the raw store and through the start's lookup.
TEST_F(ProjectSpaceTest, SetDataPathAppendsTheValueAndKeepsTheRestOfTheStore) {
    const QString space = MakeSpace("space");
    SetDataPath(FStore, space);
    EXPECT_EQ(DataPath(FStore), space);
    EXPECT_EQ(FoundProjectSpace(FStore, FHome), space);

    const QByteArray first = ReadTestFile(FStore);
    const QString other = MakeSpace("other \"quoted\" \\ space");
    SetDataPath(FStore, other);
    // The second write leaves the first bytes untouched, so the value is appended. The lookup then
    // finds the later one, including its quotes and backslash.
    EXPECT_TRUE(ReadTestFile(FStore).startsWith(first));
    EXPECT_EQ(DataPath(FStore), other);

    // A folder that is not one changes nothing and says why.
    const QByteArray kept = ReadTestFile(FStore);
    const QString bare = MakeSpace("bare", "", "", "");
    // Refusing a folder that is not a space reports the same text as ProjectSpaceProblem and
    // writes nothing.
    EXPECT_EQ(Error([&] { SetDataPath(FStore, bare); }), ProjectSpaceProblem(bare));
    EXPECT_EQ(ReadTestFile(FStore), kept);
    // With the store file made read-only, the write must fail with its own message and leave the
    // bytes as they were.
    QFile::setPermissions(FStore, QFile::ReadOwner);
    EXPECT_EQ(Error([&] { SetDataPath(FStore, space); }),
              "The registry " + FStore + " cannot be written.");
    EXPECT_EQ(ReadTestFile(FStore), kept);
}

TEST_F(ProjectSpaceTest, ARegistryExportIsReadOrRefusedWithAPlainReason) {
    // The drive-letter path comes back with single backslashes, the export's doubled ones undone.
    const TRegistryExport read = ReadRegistryExport(WriteExport("a.reg", "F:\\Ostrane\\Data"));
    EXPECT_EQ(read.DataPath, "F:\\Ostrane\\Data");
    EXPECT_EQ(read.LastUser, "jsmith");

    const QString text = FDir.filePath("notes.txt");
    WriteTestFile(text, "a shopping list\n");
    const QString other = FDir.filePath("other.reg");
    WriteTestFile(other, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"A\"=\"b\"\r\n");
    // A missing file, a text file and another program's export each fail with their own reason.
    // Only the start of the text-file message is checked.
    EXPECT_EQ(Error([&] { ReadRegistryExport(FDir.filePath("none.reg")); }),
              FDir.filePath("none.reg") + " is not a file.");
    EXPECT_TRUE(Error([&] {
                    ReadRegistryExport(text);
                }).startsWith(text + " is not a registry file: its first line is neither"));
    EXPECT_EQ(Error([&] { ReadRegistryExport(other); }),
              other + " is not a registry export of Ostrane: it has no data path (DATAPATH of " +
                  SystemKey() + ").");
}

TEST_F(ProjectSpaceTest, AnImportKeepsTheExportAndMapsItsDataPathOrLeavesTheStoreAsItWas) {
    const QString space = MakeSpace("space");
    const QString exported = WriteExport("machine.reg", "\\\\office\\ostrane\\data");
    WriteRegistry("[OST\\SYSTEM]\n\"LASTUSER\"=\"before\"\n");
    const QByteArray before = ReadTestFile(FStore);

    // A mapping to a folder that is not a project space changes nothing.
    const QString bare = MakeSpace("bare", "", "", "");
    // The mapping is checked before anything is written, so a bare folder leaves the store
    // unchanged.
    EXPECT_EQ(Error([&] { ImportRegistry(exported, bare, FStore); }), ProjectSpaceProblem(bare));
    EXPECT_EQ(ReadTestFile(FStore), before);

    // After the import, the store begins with the export's own bytes and its network path is
    // replaced by the local space. ReadOstraneConfig then sees the export's user and label. No
    // leftover ".import" file may stay in the test folder.
    ImportRegistry(exported, space, FStore);
    EXPECT_TRUE(ReadTestFile(FStore).startsWith(ReadTestFile(exported)));
    EXPECT_EQ(DataPath(FStore), space);
    TOstraneRec rec;
    ReadOstraneConfig(rec, FReg, FHome);
    EXPECT_EQ(rec.DataPath, space);
    EXPECT_EQ(rec.UserName, "jsmith");
    EXPECT_EQ(rec.Labels.Mile[1], "Take-off checked");
    EXPECT_EQ(FolderEntries(FDir.path()).filter(".import"), QStringList());
}

} // namespace
