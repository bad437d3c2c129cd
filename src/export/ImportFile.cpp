#include "export/ImportFile.h"

#include "db/format/FileEnv.h"
#include "platform/FileText.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <stdexcept>

QByteArray ImportFileBytes(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return EncodeWindows1252Lossy(text);
}

namespace {

std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(file.toStdString());
}

// The steps of a send, each with the step that takes it back.
class TUndoList {
public:
    explicit TUndoList(TFileEnv& env) : FEnv(env) {}

    // Renames `from` to `to`; when `from` may be missing, its absence is no
    // failure. Any other failure raises with the reason.
    void Rename(const QString& from, const QString& to, bool mayBeMissing = false) {
        const TIoStatus moved = FEnv.Rename(PathOf(from), PathOf(to));
        if (mayBeMissing && moved.Error() == TIoError::NotFound)
            return;
        if (!moved.Ok())
            throw std::runtime_error(QStringLiteral("Cannot move \"%1\" to \"%2\". %3")
                                         .arg(from, to, moved.Reason())
                                         .toStdString());
        FSteps.push_back([this, from, to] { return FEnv.Rename(PathOf(to), PathOf(from)); });
    }
    // Records a step taken elsewhere.
    void Push(std::function<TIoStatus()> undo) { FSteps.push_back(std::move(undo)); }

    // Takes back every step, newest first; the reasons of those that failed.
    QStringList Undo() {
        QStringList failed;
        for (auto step = FSteps.rbegin(); step != FSteps.rend(); ++step)
            if (const TIoStatus undone = (*step)(); !undone.Ok())
                failed << undone.Reason();
        FSteps.clear();
        return failed;
    }

private:
    TFileEnv& FEnv;
    std::vector<std::function<TIoStatus()>> FSteps;
};

// Removes `file`; that it is not there counts as done.
TIoStatus Removed(const QString& file, TFileEnv& env) {
    const TIoStatus removed = env.Remove(PathOf(file));
    return removed.Error() == TIoError::NotFound ? TIoStatus() : removed;
}

// Writes and syncs `bytes` as the new file `file`, replacing a leftover of an
// earlier send that was cut off; once the file is made, `steps` is told how
// to take it away.
void WriteStaged(const QString& file, const QByteArray& bytes, TFileEnv& env, TUndoList& steps) {
    const auto fail = [&file](const TIoStatus& status) {
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(file, status.Reason())
                                     .toStdString());
    };
    if (const TIoStatus removed = Removed(file, env); !removed.Ok())
        fail(removed);
    std::unique_ptr<TOpenFile> out;
    if (const TIoStatus created = env.Create(PathOf(file), out); !created.Ok())
        fail(created);
    steps.Push([&env, file] { return Removed(file, env); });
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    if (const TIoStatus written = out->WriteAt(0, data); !written.Ok())
        fail(written);
    if (const TIoStatus synced = out->Sync(); !synced.Ok())
        fail(synced);
}

// Creates `folder` with its parents; true when it was not there before.
bool MakeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return false;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("Cannot create the folder \"%1\".").arg(folder).toStdString());
    return true;
}

} // namespace

void SendImportFiles(const QString& inbox, const QStringList& bases,
                     const std::vector<TImportFile>& files, TFileEnv& env) {
    const QString backups = inbox + QStringLiteral("/backups");
    const auto inboxFile = [&](const QString& base) {
        return inbox + QLatin1Char('/') + base + QStringLiteral(".csv");
    };
    const auto backupFile = [&](const QString& base) {
        return backups + QLatin1Char('/') + base + QStringLiteral(".csv");
    };
    QStringList created;
    TUndoList steps(env);
    try {
        if (MakeFolder(inbox))
            created << inbox;
        if (MakeFolder(backups))
            created.prepend(backups);
        for (const TImportFile& file : files) {
            WriteStaged(inboxFile(file.Base) + QStringLiteral(".new"), file.Bytes, env, steps);
        }
        // A missing file has nothing to move. Each move is tried rather than
        // first looked for, so that no look that fails can let a move replace
        // a file that is there.
        for (const QString& base : bases)
            steps.Rename(backupFile(base), backupFile(base) + QStringLiteral(".old"), true);
        for (const QString& base : bases)
            steps.Rename(inboxFile(base), backupFile(base), true);
        for (const TImportFile& file : files)
            steps.Rename(inboxFile(file.Base) + QStringLiteral(".new"), inboxFile(file.Base));
    } catch (const std::runtime_error& error) {
        QStringList failed = steps.Undo();
        for (const QString& folder : created)
            if (!QDir().rmdir(folder))
                failed << QStringLiteral("cannot remove the new folder \"%1\"").arg(folder);
        QString text = QString::fromStdString(error.what());
        if (!failed.isEmpty())
            text += QStringLiteral(" The inbox could not be put back as it was: ") +
                    failed.join(QStringLiteral("; "));
        throw std::runtime_error(text.toStdString());
    }
    // The new generation is in place; the set-aside backups are the ones
    // before the previous run and go now. One that cannot be removed is only
    // a leftover under a name the inbox's reader ignores.
    for (const QString& base : bases)
        (void)Removed(backupFile(base) + QStringLiteral(".old"), env);
}
