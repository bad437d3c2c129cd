/*
 * Keeps every file as a shared node in a map keyed by normalised path; each node holds its current
 * bytes, its bytes at last sync and its lock state. Open and Create hand out TMemFile handles that
 * share the node. Rename and Remove therefore only move or drop the map entry, while open handles
 * keep working on the same bytes. Each lock names the handle that holds it, and a handle's
 * destructor releases everything it held. Files and SyncedFiles copy out the current or the synced
 * bytes of each path.
 */
#include "MemFileEnv.h"

#include <algorithm>
#include <map>

struct TMemFileEnv::TNode {
    std::vector<std::uint8_t> Data;
    // Bytes as of the last Sync or Put; a node made by Create starts with both this and Data
    // empty.
    std::vector<std::uint8_t> Synced;
    // Whole-file lock taken by Lock: one handle at a time, and the holder may take it again.
    const TOpenFile* LockedBy = nullptr;
    std::map<qint64, const TOpenFile*> Bytes; // locked byte -> holder
    // LockHold entries: any number of shared holders, or one exclusive holder alone.
    std::map<const TOpenFile*, bool> Holds;   // holder -> exclusive
};

namespace {

// "a/./b.db", "a/b.db" and "a//b.db" name one file; "." and "" one folder.
std::filesystem::path Key(const std::filesystem::path& path) {
    // A trailing separator leaves an empty filename after normalising, so taking the parent turns
    // "a/b/" into "a/b".
    std::filesystem::path key = path.lexically_normal();
    if (!key.empty() && !key.has_filename())
        key = key.parent_path();
    return key == "." ? std::filesystem::path() : key;
}

TIoStatus NoSuchFile() {
    return {TIoError::NotFound, QStringLiteral("No such file or directory")};
}

class TMemFile : public TOpenFile {
public:
    TMemFile(std::shared_ptr<TMemFileEnv::TNode> node, bool writable)
        : FNode(std::move(node)), FWritable(writable) {}
    // Drops every lock this handle holds, so other handles do not stay Busy after it is closed.
    ~TMemFile() override {
        if (FNode->LockedBy == this)
            FNode->LockedBy = nullptr;
        std::erase_if(FNode->Bytes, [this](const auto& held) { return held.second == this; });
        FNode->Holds.erase(this);
    }
    TMemFile(const TMemFile&) = delete;
    TMemFile& operator=(const TMemFile&) = delete;

    TIoStatus Size(qint64& size) override {
        size = static_cast<qint64>(FNode->Data.size());
        return {};
    }

    // Reading at or past the end succeeds with got 0; a 10-byte read at offset 95 of a 100-byte
    // file gives got 5.
    TIoStatus ReadAt(qint64 offset, std::span<std::uint8_t> into, std::size_t& got) override {
        const std::vector<std::uint8_t>& data = FNode->Data;
        got = 0;
        if (offset < 0)
            return {TIoError::Failed, QStringLiteral("Invalid argument")};
        if (static_cast<std::size_t>(offset) < data.size()) {
            got = std::min(into.size(), data.size() - static_cast<std::size_t>(offset));
            std::copy_n(data.begin() + offset, got, into.begin());
        }
        return {};
    }

    TIoStatus WriteAt(qint64 offset, std::span<const std::uint8_t> bytes) override {
        if (!FWritable)
            return {TIoError::Failed, QStringLiteral("Bad file descriptor")};
        if (offset < 0)
            return {TIoError::Failed, QStringLiteral("Invalid argument")};
        std::vector<std::uint8_t>& data = FNode->Data;
        // Writing past the end grows the file and zero-fills any gap: 4 bytes at offset 10 of a
        // 6-byte file give 14 bytes, with bytes 6 to 9 zero.
        const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
        if (data.size() < end)
            data.resize(end);
        std::copy(bytes.begin(), bytes.end(), data.begin() + offset);
        return {};
    }

    TIoStatus Truncate(qint64 size) override {
        if (!FWritable)
            return {TIoError::Failed, QStringLiteral("Bad file descriptor")};
        if (size < 0)
            return {TIoError::Failed, QStringLiteral("Invalid argument")};
        FNode->Data.resize(static_cast<std::size_t>(size));
        return {};
    }

    // Apart from Put, this is the only place a node's synced bytes change, and read-only handles
    // may call it too.
    TIoStatus Sync() override {
        FNode->Synced = FNode->Data;
        return {};
    }

    TIoStatus Lock() override {
        if (!FWritable)
            return {TIoError::Failed, QStringLiteral("Bad file descriptor")};
        if (FNode->LockedBy != nullptr && FNode->LockedBy != this)
            return {TIoError::Busy, QStringLiteral("Resource temporarily unavailable")};
        FNode->LockedBy = this;
        return {};
    }

    // Shared holds can coexist. An exclusive request fails if any other handle holds anything, and
    // a shared one fails if another handle holds exclusively. Calling again replaces this handle's
    // own mode.
    TIoStatus LockHold(bool exclusive) override {
        if (exclusive && !FWritable)
            return {TIoError::Failed, QStringLiteral("Bad file descriptor")};
        for (const auto& [holder, held] : FNode->Holds)
            if (holder != this && (exclusive || held))
                return {TIoError::Busy, QStringLiteral("Resource temporarily unavailable")};
        FNode->Holds[this] = exclusive;
        return {};
    }

    // Busy if any byte in [offset, offset + count) is locked by another handle, while bytes locked
    // by this handle do not count: with bytes 5 and 9 held elsewhere, probing 3 bytes at 6 checks
    // 6 to 8 and succeeds.
    TIoStatus ProbeBytes(qint64 offset, qint64 count) override {
        for (auto held = FNode->Bytes.lower_bound(offset);
             held != FNode->Bytes.end() && held->first - offset < count; ++held)
            if (held->second != this)
                return {TIoError::Busy, QStringLiteral("Resource temporarily unavailable")};
        return {};
    }

    // Locks a single byte for this handle, and taking again a byte it already holds succeeds.
    TIoStatus LockByte(qint64 offset) override {
        if (!FWritable)
            return {TIoError::Failed, QStringLiteral("Bad file descriptor")};
        const auto held = FNode->Bytes.find(offset);
        if (held != FNode->Bytes.end() && held->second != this)
            return {TIoError::Busy, QStringLiteral("Resource temporarily unavailable")};
        FNode->Bytes[offset] = this;
        return {};
    }

private:
    std::shared_ptr<TMemFileEnv::TNode> FNode;
    bool FWritable;
};

} // namespace

TMemFileEnv::TMemFileEnv(const TFileImage& files) {
    for (const auto& [path, bytes] : files)
        Put(path, bytes);
}

TMemFileEnv::~TMemFileEnv() = default;

void TMemFileEnv::Put(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    auto node = std::make_shared<TNode>();
    node->Data.assign(bytes.begin(), bytes.end());
    node->Synced = node->Data;
    // Replaces any node at this path; handles open on the old node keep it and no longer see the
    // path.
    FFiles[Key(file)] = std::move(node);
}

std::optional<std::vector<std::uint8_t>>
TMemFileEnv::Contents(const std::filesystem::path& file) const {
    const auto it = FFiles.find(Key(file));
    if (it == FFiles.end())
        return std::nullopt;
    return it->second->Data;
}

TFileImage TMemFileEnv::Files() const {
    TFileImage image;
    for (const auto& [path, node] : FFiles)
        image[path] = node->Data;
    return image;
}

TFileImage TMemFileEnv::SyncedFiles() const {
    TFileImage image;
    for (const auto& [path, node] : FFiles)
        image[path] = node->Synced;
    return image;
}

TIoStatus TMemFileEnv::Open(const std::filesystem::path& file, bool writable,
                            std::unique_ptr<TOpenFile>& opened) {
    const auto it = FFiles.find(Key(file));
    if (it == FFiles.end())
        return NoSuchFile();
    opened = std::make_unique<TMemFile>(it->second, writable);
    return {};
}

TIoStatus TMemFileEnv::OpenRead(const std::filesystem::path& file,
                                std::unique_ptr<TOpenFile>& opened) {
    return Open(file, false, opened);
}

TIoStatus TMemFileEnv::OpenWrite(const std::filesystem::path& file,
                                 std::unique_ptr<TOpenFile>& opened) {
    return Open(file, true, opened);
}

TIoStatus TMemFileEnv::Create(const std::filesystem::path& file,
                              std::unique_ptr<TOpenFile>& opened) {
    // operator[] inserts an empty slot for a new path, so a non-null node means the path already
    // exists and is left untouched.
    auto& node = FFiles[Key(file)];
    if (node)
        return {TIoError::Exists, QStringLiteral("File exists")};
    node = std::make_shared<TNode>();
    opened = std::make_unique<TMemFile>(node, true);
    return {};
}

TIoStatus TMemFileEnv::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto it = FFiles.find(Key(from));
    if (it == FFiles.end())
        return NoSuchFile();
    // The node is moved, so open handles follow the rename, and any file already at `to` is
    // replaced.
    auto node = it->second;
    FFiles.erase(it);
    FFiles[Key(to)] = std::move(node);
    return {};
}

TIoStatus TMemFileEnv::Remove(const std::filesystem::path& file) {
    return FFiles.erase(Key(file)) ? TIoStatus() : NoSuchFile();
}

bool TMemFileEnv::IsFile(const std::filesystem::path& file) {
    return FFiles.count(Key(file)) != 0;
}

TIoStatus TMemFileEnv::List(const std::filesystem::path& folder, std::vector<std::string>& names) {
    names.clear();
    const std::filesystem::path key = Key(folder);
    // Only paths whose parent equals the folder key match, so files in deeper folders are not
    // listed and no folder names appear.
    for (const auto& [path, node] : FFiles) {
        if (path.parent_path() == key)
            names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    return {};
}
