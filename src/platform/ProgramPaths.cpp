/*
 * Works out where the program keeps its files: the executable's path, the program folder, the
 * temporary folder, and a private temporary directory. MakeMyTemp relies on MakePrivateDirectory,
 * which creates a missing directory with owner-only mode. It then lets IsOwnPrivateDirectory judge
 * the result. When the plain path fails, a uid-suffixed path is tried, and failing both raises.
 */
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

#include <unistd.h>

namespace {

QString WithoutTrailingSeparators(QString path) {
    // size > 1 keeps the root "/" itself. For example, "/tmp//" becomes "/tmp".
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

// A directory we may empty: not a symlink, ours, and private (tightened when
// it is ours but open to others).
bool IsOwnPrivateDirectory(const QString& path) {
    const QFileInfo info(path);
    // isDir follows links, so the symlink test comes first. Ownership is compared with the
    // effective uid.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::geteuid())
        return false;
    const auto privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions mode = QFile::permissions(path);
    if ((mode & others) == 0 && (mode & privateMode) == privateMode)
        return true;
    // A directory that is ours but open to others, or missing owner bits, is set to 0700 rather
    // than refused. The result is whether that succeeded.
    return QFile::setPermissions(path, privateMode);
}

bool MakePrivateDirectory(const QString& path) {
    const QFileInfo info(path);
    // Creation is tried only when nothing, not even a dangling link, is at the path. The mkdir
    // results are ignored because the check below decides.
    if (!info.exists() && !info.isSymLink()) {
        QDir().mkpath(info.absolutePath());
        QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return IsOwnPrivateDirectory(path);
}

} // namespace

QString ExeFilePath() {
    // Before a QCoreApplication exists, the path is taken from the /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString ExeBaseName() {
    return QFileInfo(ExeFilePath()).completeBaseName();
}

QString ExePath() {
    const QString home = qEnvironmentVariable("VARNEL_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return WithoutTrailingSeparators(home);
    }
    return ProgramFolder(QFileInfo(ExeFilePath()).absolutePath());
}

QString ProgramFolder(const QString& exeFolder) {
    // A folder named bin is where an installation puts its programs (/usr/bin,
    // /usr/local/bin, ~/.local/bin): never their data, even for root, who may
    // write there.
    const QString folder = WithoutTrailingSeparators(exeFolder);
    // The comparison with "bin" is case-sensitive. A folder that is not writable also falls
    // through to the data folder.
    if (QFileInfo(folder).fileName() != QLatin1String("bin") && QFileInfo(folder).isWritable())
        return folder;
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    data += QStringLiteral("/varnel");
    QDir().mkpath(data);
    return data;
}

QString TempPath() {
    for (const char* name : {"Temp", "TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return WithoutTrailingSeparators(value);
    }
    return WithoutTrailingSeparators(QDir::tempPath());
}

QString MakeMyTemp(const QString& tempPath, const QString& baseName) {
    const QString path = tempPath + u'/' + baseName;
    if (MakePrivateDirectory(path))
        return path;
    // Example: "/tmp/varnel" held by another user gives "/tmp/varnel-1000" for euid 1000.
    const QString fallback = path + u'-' + QString::number(::geteuid());
    if (MakePrivateDirectory(fallback))
        return fallback;
    throw std::runtime_error(QStringLiteral("No private temporary folder at %1 or %2")
                                 .arg(path, fallback)
                                 .toStdString());
}
