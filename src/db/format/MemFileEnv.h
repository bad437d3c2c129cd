#pragma once

#include "FileEnv.h"

#include <map>
#include <optional>

// Files by path, with their bytes.
using TFileImage = std::map<std::filesystem::path, std::vector<std::uint8_t>>;

// A file system in memory, for tests and fuzzing: no folder needs to exist,
// a folder holds the files whose paths lie directly in it, and paths are
// compared as written (after lexical normalisation, case-sensitive). Handles
// behave as on POSIX: a handle keeps its file through a rename or removal,
// and a lock is held by one handle at a time.
//
// It also keeps what each file held at its last sync, to show what a crash
// would leave: renames, removals and new files are durable at once, the
// bytes of a file only once synced.
class TMemFileEnv : public TFileEnv {
public:
    // Starts with these files, as synced.
    explicit TMemFileEnv(const TFileImage& files = {});
    ~TMemFileEnv() override;
    TMemFileEnv(const TMemFileEnv&) = delete;
    TMemFileEnv& operator=(const TMemFileEnv&) = delete;

    // Puts a file with these bytes in place of any file of that path, as
    // synced.
    void Put(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
    // The bytes of a file, or std::nullopt when there is none.
    std::optional<std::vector<std::uint8_t>> Contents(const std::filesystem::path& file) const;
    // Every file with its bytes as written.
    TFileImage Files() const;
    // Every file as a crash would leave it: its bytes as of its last sync.
    TFileImage SyncedFiles() const;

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

    struct TNode;

private:
    TIoStatus Open(const std::filesystem::path& file, bool writable,
                   std::unique_ptr<TOpenFile>& opened);

    std::map<std::filesystem::path, std::shared_ptr<TNode>> FFiles;
};
