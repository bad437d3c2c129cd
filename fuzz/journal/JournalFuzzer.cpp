// Feeds arbitrary bytes to the write-back journal's reader, as a crash or a
// full disk may leave a journal cut short or damaged: it either passes the
// journal over or gives one whose records are whole, and never crashes.
#include "db/format/MemFileEnv.h"
#include "estimating/WriteBackJournal.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemFileEnv env;
    env.Put("/journals/WORKEX-20260303-140500000.wbj", std::span(data, size));
    const QString folder = QStringLiteral("/journals");
    if (const auto journal = TWriteBackJournal::Load(
            folder + QStringLiteral("/WORKEX-20260303-140500000.wbj"), env)) {
        (void)journal->WrittenRecords();
        for (const TJournalRecord& record : journal->Records) {
            (void)record.Name();
            const auto fields = static_cast<qsizetype>(journal->Fields.size());
            if (record.Old.size() != fields || record.Written.size() != fields)
                __builtin_trap();
        }
        // The same journal found by its table, whole and by its head.
        (void)TWriteBackJournal::List(folder, journal->Table, env);
        (void)TWriteBackJournal::Heads(folder, journal->Table, env);
    }
    return 0;
}
