// Feeds arbitrary bytes to the table reader: an input is a u32 LE length n,
// then n bytes of a .db file, then the bytes of its .mb file. Every outcome
// must be a value or an EDBEngineError. The files live in memory, so that an
// input costs no file-system calls.
#include "db/format/DBEngineError.h"
#include "db/format/MemFileEnv.h"
#include "db/format/ParadoxTable.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    std::uint32_t dbSize = 0;
    std::memcpy(&dbSize, data, 4);
    const std::span<const std::uint8_t> rest(data + 4, size - 4);
    dbSize = static_cast<std::uint32_t>(std::min<std::size_t>(dbSize, rest.size()));
    TMemFileEnv env;
    env.Put("fuzz/fuzz.db", rest.first(dbSize));
    env.Put("fuzz/fuzz.mb", rest.subspan(dbSize));
    try {
        const auto table = TParadoxTable::Open("fuzz/fuzz.db", 1252, env);
        std::vector<TValue> key;
        table->ForEachRecord([&](const TRecordView& record) {
            for (int i = 0; i < static_cast<int>(table->Fields().size()); ++i) {
                TValue value = record.Value(i);
                record.IsBlank(i);
                if (i < table->KeyFieldCount() &&
                    static_cast<int>(key.size()) < table->KeyFieldCount())
                    key.push_back(std::move(value));
            }
            return true;
        });
        if (!key.empty())
            table->FindKey(key, [](const TRecordView&) {});
    } catch (const EDBEngineError&) {
    }
    return 0;
}
