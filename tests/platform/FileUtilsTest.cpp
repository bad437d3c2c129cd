/*
 * Tests three file helpers: DeleteFiles removes the plain files matching a wildcard pattern,
 * SubFolder resolves a child folder name regardless of case, and YesNo returns its two texts.
 */
#include "platform/FileUtils.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Seven entries to start: five files, the folder keep, and a symbolic link to the file inside
// keep.
TEST(DeleteFiles, DeletesPlainFilesOnly) {
    QTemporaryDir dir;
    for (const char* name :
         {"a.txt", "B.DAT", "noext", ".hidden", "readonly.db", "keep/inner.txt"}) {
        QDir().mkpath(QFileInfo(dir.filePath(QLatin1String(name))).path());
        WriteTestFile(dir.filePath(QLatin1String(name)), "x");
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("readonly.db")), QFile::ReadOwner);
    QFile::link(dir.filePath(QStringLiteral("keep/inner.txt")),
                dir.filePath(QStringLiteral("link")));

    // A pattern matching nothing, or one in a folder that does not exist, removes nothing and does
    // not fail.
    DeleteFiles(dir.filePath(QStringLiteral("*.zip")));
    DeleteFiles(dir.filePath(QStringLiteral("absent/*.*")));
    EXPECT_EQ(FolderEntries(dir.path()).size(), 7);

    // "*.TXT" removes a.txt, so the pattern ignores case.
    DeleteFiles(dir.filePath(QStringLiteral("*.TXT")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.txt"))));

    // "*.*" also removes noext, which has no dot, and the read-only file. The hidden file, the
    // folder and the link are kept, and nothing below keep is touched.
    DeleteFiles(dir.filePath(QStringLiteral("*.*")));
    EXPECT_EQ(
        FolderEntries(dir.path()),
        (QStringList{QStringLiteral(".hidden"), QStringLiteral("keep"), QStringLiteral("link")}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/inner.txt"))));
}

// When no folder has the exact name, one folder of another case is returned as found. With several
// such folders, or none, the name comes back as spelled. A file never counts as a folder.
TEST(SubFolder, FindsTheFolderWithoutRegardToCaseButPrefersTheExactName) {
    const struct {
        const char* Label;
        QStringList Folders; // below the parent
        QStringList Files;
        QString Expected; // below the parent
    } cases[] = {
        {"exact name", {"Projects"}, {}, "Projects"},
        {"other case", {"projects"}, {}, "projects"},
        {"exact name among others", {"PROJECTS", "Projects", "projects"}, {}, "Projects"},
        {"several, none exact: as spelled", {"PROJECTS", "projects"}, {}, "Projects"},
        {"none: as spelled", {"Project"}, {}, "Projects"},
        {"a file is no folder", {}, {"projects"}, "Projects"},
        {"a file of the exact name", {"PROJECTS"}, {"Projects"}, "PROJECTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        QTemporaryDir dir;
        for (const QString& folder : c.Folders)
            ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
        for (const QString& file : c.Files)
            WriteTestFile(dir.filePath(file), "x");
        EXPECT_EQ(SubFolder(dir.path(), QStringLiteral("Projects")),
                  dir.path() + u'/' + c.Expected);
    }
}

// The parent is joined as given, with its ".." left in place; only the child's spelling is
// resolved.
TEST(SubFolder, KeepsTheParentAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tools/varnel"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("tools/SYSTEM"))));
    const QString parent = dir.filePath(QStringLiteral("tools/varnel/.."));
    EXPECT_EQ(SubFolder(parent, QStringLiteral("System")), parent + QStringLiteral("/SYSTEM"));
}

TEST(YesNo, Texts) {
    EXPECT_EQ(YesNo(true), "Yes");
    EXPECT_EQ(YesNo(false), "No");
}

} // namespace
