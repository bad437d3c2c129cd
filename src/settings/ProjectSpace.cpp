#include "settings/ProjectSpace.h"

#include "platform/FileText.h"
#include "platform/FileUtils.h"
#include "platform/RegistryStore.h"
#include "settings/OstraneRec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace {

// A function, not a global: the key's name is a global of another file.
QString SystemKey() {
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + OstraneSystemKey;
}

[[noreturn]] void Fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// A text value of the system key; empty when missing. A value of another
// type raises the error that reading it at the start raises.
QString StoreString(const TRegistryStore& store, const QString& name) {
    const TRegValue* value = store.FindValue(SystemKey(), name);
    if (!value)
        return {};
    if (value->Type != TRegType::String && value->Type != TRegType::ExpandString)
        Fail(QStringLiteral("Invalid data type for '%1'").arg(name));
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(value->Data.constData()),
                                      value->Data.size() / 2);
    return text.left(text.indexOf(QChar(0)));
}

// The folder as the registry keeps it: absolute, without a trailing separator.
QString Absolute(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

QString ProjectSpaceProblem(const QString& folder) {
    if (folder.isEmpty())
        return QStringLiteral("No folder is given.");
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder.").arg(folder);
    const QString system = SubFolder(folder, QStringLiteral("System"));
    const QString projects = SubFolder(folder, QStringLiteral("Projects"));
    QStringList missing;
    if (!QFileInfo(system).isDir())
        missing << QStringLiteral("the folder System with the project list");
    // A name filter matches without regard to case.
    else if (QDir(system).entryList({QStringLiteral("Projname.db")}, QDir::Files).isEmpty())
        missing << QStringLiteral("the project list System/Projname.db");
    if (!QFileInfo(projects).isDir())
        missing << QStringLiteral("the folder Projects");
    if (missing.isEmpty())
        return {};
    return QStringLiteral("%1 is not a project space of Ostrane: it lacks %2.")
        .arg(folder, missing.join(QStringLiteral(" and ")));
}

QString FoundProjectSpace(const QString& storePath, const QString& exePath) {
    const TRegistryStore store = TRegistryStore::Load(storePath);
    QString dataPath = StoreString(store, QStringLiteral("DATAPATH"));
    if (dataPath.size() > 1 && (dataPath.endsWith(u'\\') || dataPath.endsWith(u'/')))
        dataPath.chop(1);
    // As the start settles on a folder: by its System folder alone, so that a
    // project space that is damaged (its list gone) is opened and its fault
    // reported as before, not taken for one never set up.
    for (const QString& folder : {dataPath, exePath, exePath + QStringLiteral("/..")})
        if (!folder.isEmpty() && QFileInfo(SystemFolderIn(folder)).isDir())
            return folder;
    return {};
}

void SetDataPath(const QString& storePath, const QString& folder) {
    if (const QString problem = ProjectSpaceProblem(folder); !problem.isEmpty())
        Fail(problem);
    TRegistryStore store = TRegistryStore::Load(storePath);
    if (!store.SetString(SystemKey(), QStringLiteral("DATAPATH"), Absolute(folder)))
        Fail(QStringLiteral("The registry %1 cannot be written.").arg(storePath));
}

TRegistryExport ReadRegistryExport(const QString& file) {
    if (!QFileInfo(file).isFile())
        Fail(QStringLiteral("%1 is not a file.").arg(file));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1 cannot be read.").arg(file));
    const QByteArray content = in.readAll();
    TRegistryStore store = TRegistryStore::Parse(file, content);
    const QString dataPath = StoreString(store, QStringLiteral("DATAPATH"));
    if (dataPath.isEmpty())
        Fail(QStringLiteral("%1 is not a registry export of Ostrane: it has no data path "
                            "(DATAPATH of %2).")
                 .arg(file, SystemKey()));
    return {dataPath, StoreString(store, QStringLiteral("LASTUSER"))};
}

void ImportRegistry(const QString& file, const QString& folder, const QString& storePath) {
    (void)ReadRegistryExport(file);
    if (const QString problem = ProjectSpaceProblem(folder); !problem.isEmpty())
        Fail(problem);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1 cannot be read.").arg(file));
    // The export's bytes and the new data path are written as one file, so
    // that a failure leaves the registry as it was.
    const QString staged = storePath + QStringLiteral(".import");
    if (!ReplaceFileAtomically(staged, in.readAll()))
        Fail(QStringLiteral("The registry %1 cannot be written.").arg(storePath));
    TRegistryStore store = TRegistryStore::Load(staged);
    const bool set = store.SetString(SystemKey(), QStringLiteral("DATAPATH"), Absolute(folder));
    if (!set || std::rename(QFile::encodeName(staged).constData(),
                            QFile::encodeName(storePath).constData()) != 0) {
        QFile::remove(staged);
        Fail(QStringLiteral("The registry %1 cannot be written.").arg(storePath));
    }
}

QString SampleSpaceFolder(const QString& exePath) {
    return exePath + QStringLiteral("/Sample");
}
