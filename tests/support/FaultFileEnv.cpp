/*
 * Wraps an in-memory file layer so tests can number every file operation, fail a chosen one, and
 * capture each state a crash after a chosen one could leave. Every operation of the environment,
 * and of each file it opens, calls Begin, which counts and logs it and says whether it fails, and
 * then End, which takes the crash pictures once the count reaches the chosen operation. Run puts
 * those two calls around the base operation. Opened files are wrapped in TFaultFile so their
 * reads, writes, locks and syncs share the same count.
 */
#include "support/FaultFileEnv.h"

namespace {

// Every injected failure gives this same status, whatever the operation.
TIoStatus Injected() {
    return {TIoError::Failed, QStringLiteral("injected fault")};
}

// Logs only the file name, so log lines do not depend on the test's folder.
QString Name(const std::filesystem::path& file) {
    return QString::fromStdString(file.filename().string());
}

} // namespace

template <typename TOperation>
TIoStatus TFaultFileEnv::Run(const QString& what, TOperation operation) {
    // A failing operation never reaches the base layer, so it has no effect. End still runs, so a
    // crash point set on it is still captured.
    const TIoStatus status = Begin(what) ? Injected() : operation();
    End();
    return status;
}

// A file of the base layer whose every operation goes through the fault layer.
class TFaultFile : public TOpenFile {
public:
    // Owns the base file but only refers to the environment, which must outlive it.
    TFaultFile(TFaultFileEnv& env, std::unique_ptr<TOpenFile> base, QString name)
        : FEnv(env), FBase(std::move(base)), FName(std::move(name)) {}

    TIoStatus Size(qint64& size) override {
        return FEnv.Run(QStringLiteral("size ") + FName, [&] { return FBase->Size(size); });
    }

    TIoStatus ReadAt(qint64 offset, std::span<std::uint8_t> into, std::size_t& got) override {
        // The log shows the size in decimal and the offset in hex.
        return FEnv.Run(QStringLiteral("read %1 %2 bytes at 0x%3")
                            .arg(FName)
                            .arg(into.size())
                            .arg(offset, 0, 16),
                        [&] { return FBase->ReadAt(offset, into, got); });
    }

    // Does not use Run, because a failing write may first pass half its bytes to the base file.
    TIoStatus WriteAt(qint64 offset, std::span<const std::uint8_t> bytes) override {
        const QString what = QStringLiteral("write %1 %2 bytes at 0x%3")
                                 .arg(FName)
                                 .arg(bytes.size())
                                 .arg(offset, 0, 16);
        if (FEnv.Begin(what)) {
            if (FEnv.FPartialWrite)
                (void)FBase->WriteAt(offset, bytes.first(bytes.size() / 2));
            // End runs after the half write, so a crash picture at this operation includes those
            // bytes.
            FEnv.End();
            return Injected();
        }
        const TIoStatus status = FBase->WriteAt(offset, bytes);
        FEnv.End();
        return status;
    }

    TIoStatus Truncate(qint64 size) override {
        return FEnv.Run(QStringLiteral("truncate %1 to 0x%2").arg(FName).arg(size, 0, 16),
                        [&] { return FBase->Truncate(size); });
    }

    TIoStatus Sync() override {
        return FEnv.Run(QStringLiteral("sync ") + FName, [&] { return FBase->Sync(); });
    }

    TIoStatus Lock() override {
        return FEnv.Run(QStringLiteral("lock ") + FName, [&] { return FBase->Lock(); });
    }

    TIoStatus LockHold(bool exclusive) override {
        return FEnv.Run(QStringLiteral("hold ") + FName,
                        [&] { return FBase->LockHold(exclusive); });
    }

    TIoStatus ProbeBytes(qint64 offset, qint64 count) override {
        return FEnv.Run(QStringLiteral("probe bytes %1+%2 ").arg(offset).arg(count) + FName,
                        [&] { return FBase->ProbeBytes(offset, count); });
    }

    TIoStatus LockByte(qint64 offset) override {
        return FEnv.Run(QStringLiteral("lock byte %1 ").arg(offset) + FName,
                        [&] { return FBase->LockByte(offset); });
    }

private:
    TFaultFileEnv& FEnv;
    std::unique_ptr<TOpenFile> FBase;
    QString FName;
};

TFaultFileEnv::TFaultFileEnv(TMemFileEnv& base) : FBase(base) {}

// Counting starts at 1, so n = 0, the initial value, fails nothing. A later call replaces the
// earlier choice.
void TFaultFileEnv::FailOperation(int n, bool partialWrite) {
    FFailAt = n;
    FPartialWrite = partialWrite;
}

// Earlier pictures are dropped. When n is already the current count, End will never see it again,
// so the pictures are taken now. A count already passed gives none.
void TFaultFileEnv::CrashAfter(int n) {
    FCrashAt = n;
    FCrashStates.clear();
    if (n == FOperations)
        TakeCrashStates();
}

// Compares the written image with the synced one and keeps one state per subset of the files that
// differ.
void TFaultFileEnv::TakeCrashStates() {
    const TFileImage written = FBase.Files();
    const TFileImage synced = FBase.SyncedFiles();
    std::vector<std::filesystem::path> unsynced;
    for (const auto& [path, bytes] : written) {
        // Uses at, so every written file must also have an entry in the synced image.
        if (synced.at(path) != bytes)
            unsynced.push_back(path);
    }
    // Bit i of kept decides whether file i keeps its unsynced bytes. Two such files give four
    // states: 0 keeps neither, 1 the first, 2 the second, 3 both.
    for (std::size_t kept = 0; kept < (std::size_t{1} << unsynced.size()); ++kept) {
        TFileImage state = synced;
        for (std::size_t i = 0; i < unsynced.size(); ++i) {
            if (kept & (std::size_t{1} << i))
                state[unsynced[i]] = written.at(unsynced[i]);
        }
        FCrashStates.push_back(std::move(state));
    }
}

bool TFaultFileEnv::Begin(const QString& what) {
    ++FOperations;
    // The count is raised first, so the first operation is number 1 and is compared as such.
    const bool fail = FOperations == FFailAt;
    FLog << QStringLiteral("%1 %2%3")
                .arg(FOperations)
                .arg(what, fail ? QStringLiteral(" (fails)") : QString());
    return fail;
}

void TFaultFileEnv::End() {
    if (FOperations == FCrashAt)
        TakeCrashStates();
}

// Only a successful open is wrapped. On failure, opened is left as the caller passed it.
TIoStatus TFaultFileEnv::OpenRead(const std::filesystem::path& file,
                                  std::unique_ptr<TOpenFile>& opened) {
    std::unique_ptr<TOpenFile> base;
    const TIoStatus status =
        Run(QStringLiteral("open ") + Name(file), [&] { return FBase.OpenRead(file, base); });
    if (status.Ok())
        opened = std::make_unique<TFaultFile>(*this, std::move(base), Name(file));
    return status;
}

TIoStatus TFaultFileEnv::OpenWrite(const std::filesystem::path& file,
                                   std::unique_ptr<TOpenFile>& opened) {
    std::unique_ptr<TOpenFile> base;
    const TIoStatus status = Run(QStringLiteral("open for writing ") + Name(file),
                                 [&] { return FBase.OpenWrite(file, base); });
    if (status.Ok())
        opened = std::make_unique<TFaultFile>(*this, std::move(base), Name(file));
    return status;
}

TIoStatus TFaultFileEnv::Create(const std::filesystem::path& file,
                                std::unique_ptr<TOpenFile>& opened) {
    std::unique_ptr<TOpenFile> base;
    const TIoStatus status =
        Run(QStringLiteral("create ") + Name(file), [&] { return FBase.Create(file, base); });
    if (status.Ok())
        opened = std::make_unique<TFaultFile>(*this, std::move(base), Name(file));
    return status;
}

TIoStatus TFaultFileEnv::Rename(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    return Run(QStringLiteral("rename %1 to %2").arg(Name(from), Name(to)),
               [&] { return FBase.Rename(from, to); });
}

TIoStatus TFaultFileEnv::Remove(const std::filesystem::path& file) {
    return Run(QStringLiteral("remove ") + Name(file), [&] { return FBase.Remove(file); });
}

// A failing file test does not ask the base layer and answers that there is no file.
bool TFaultFileEnv::IsFile(const std::filesystem::path& file) {
    const bool fail = Begin(QStringLiteral("test ") + Name(file));
    const bool result = !fail && FBase.IsFile(file);
    End();
    return result;
}

TIoStatus TFaultFileEnv::List(const std::filesystem::path& folder,
                              std::vector<std::string>& names) {
    // Logs the folder's full path, unlike the file operations, which log only the name.
    return Run(QStringLiteral("list ") + QString::fromStdString(folder.string()),
               [&] { return FBase.List(folder, names); });
}
