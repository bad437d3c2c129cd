#pragma once

#include "db/format/MemFileEnv.h"

#include <QStringList>

// A file layer over an in-memory one that numbers every operation (each
// open, size, read, write, truncation, sync, lock, rename, removal, listing
// and file test, from 1), can make one of them fail, and can take pictures
// of the files as a crash just after one of them could leave them.
class TFaultFileEnv : public TFileEnv {
public:
    explicit TFaultFileEnv(TMemFileEnv& base);

    // Operation `n` fails without effect ("injected fault"; a file test says
    // "no file"), except that a failing write first writes the first half of
    // its bytes when `partialWrite`.
    void FailOperation(int n, bool partialWrite = false);
    // Just after operation `n` (0: now, before any), keeps every state a
    // crash could leave the files in: each file with what was written to it
    // since its last sync either lost or kept, in every combination. The
    // first state loses all of it (a power failure that the system wrote
    // nothing back before), the last keeps all (the end of the process).
    void CrashAfter(int n);

    int Operations() const { return FOperations; }
    // One line per operation: "7 write events.mb 4096 bytes at 0xa5000".
    const QStringList& Log() const { return FLog; }
    const std::vector<TFileImage>& CrashStates() const { return FCrashStates; }

    TIoStatus OpenRead(const std::filesystem::path& file,
                       std::unique_ptr<TOpenFile>& opened) override;
    TIoStatus OpenWrite(const std::filesystem::path& file,
                        std::unique_ptr<TOpenFile>& opened) override;
    TIoStatus Create(const std::filesystem::path& file,
                     std::unique_ptr<TOpenFile>& opened) override;
    TIoStatus Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    TIoStatus Remove(const std::filesystem::path& file) override;
    bool IsFile(const std::filesystem::path& file) override;
    TIoStatus List(const std::filesystem::path& folder, std::vector<std::string>& names) override;

private:
    friend class TFaultFile;

    // Numbers the next operation and logs it; true when it is the one to fail.
    bool Begin(const QString& what);
    // Called when an operation is over: takes the pictures after the one asked for.
    void End();
    void TakeCrashStates();
    // Runs `operation` as the next one unless it is to fail.
    template <typename TOperation> TIoStatus Run(const QString& what, TOperation operation);

    TMemFileEnv& FBase;
    int FOperations = 0;
    int FFailAt = 0;
    bool FPartialWrite = false;
    int FCrashAt = -1;
    QStringList FLog;
    std::vector<TFileImage> FCrashStates;
};
