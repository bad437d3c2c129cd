/*
 * Copies a dataset into a new Paradox table. Execute checks the source and the destination, then
 * opens the source unless it is already open. It builds the destination's column definitions from
 * the mappings, deletes any table of the same name and writes each record through a
 * TParadoxWriter. It then commits, tells the session about the changed files and records the
 * count. TCloser returns the source to the open state it had on entry, on success or on error.
 */
#include "db/BatchMove.h"

#include "db/Session.h"
#include "db/Table.h"
#include "db/format/DBEngineError.h"
#include "db/format/ParadoxTable.h"

int TBatchMove::Execute() {
    // Reset first, so a run that fails reports 0.
    FMovedCount = 0;
    if (!FSource || !FDestination)
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("Batch move: source or destination missing"));
    if (FDestination->Active())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("Batch move: the destination table is open: %1")
                                 .arg(FDestination->TableName()));
    if (FDestination->DatabaseName().isEmpty() || FDestination->TableName().isEmpty())
        throw EDBEngineError(
            DBErrorCode::NotFound,
            QStringLiteral("Batch move: the destination has no folder or table name"));
    // If the source was already open, the closer leaves it open. Its cursor is then moved by the
    // copy loop.
    const bool wasOpen = FSource->Active();
    FSource->Open();
    struct TCloser {
        TDataSet* D;
        bool Keep;
        ~TCloser() {
            if (!Keep)
                D->Close();
        }
    } closer{FSource, wasOpen};

    std::vector<int> columns;
    std::vector<TFieldDef> defs;
    // add turns one destination column into a definition numbered 1, 2, ... in order, and records
    // the zero-based index of the source field. For example, "Total=Amount" with Amount as field 4
    // gives column "Total" number 1, read from index 3.
    auto add = [&](const QString& dest, const QString& source) {
        const TField& f = FSource->FieldByName(source);
        TFieldDef def = f.Def();
        def.Name = dest;
        // Values are copied as they are: a counter column becomes a plain integer.
        if (def.Type == TFieldType::AutoInc)
            def.Type = TFieldType::Long;
        def.Number = static_cast<int>(defs.size()) + 1;
        defs.push_back(def);
        columns.push_back(f.FieldNo() - 1);
    };
    if (FMappings.isEmpty()) {
        for (int i = 0; i < FSource->FieldCount(); ++i)
            add(FSource->Fields(i).FieldName(), FSource->Fields(i).FieldName());
    } else {
        for (const QString& m : FMappings) {
            const auto eq = m.indexOf(QLatin1Char('='));
            // Splits at the first '=' and trims both names. An entry with no '=' is used untrimmed
            // as both names.
            add(eq < 0 ? m : m.left(eq).trimmed(), eq < 0 ? m : m.mid(eq + 1).trimmed());
        }
    }

    const std::filesystem::path folder = FDestination->DatabaseName().toStdString();
    QString name = FDestination->TableName();
    // A name without an extension gets ".db": "Orders" becomes "Orders.db".
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".db");
    // The old table is deleted and the session told before the new file is written.
    if (const auto existing = FindTableFile(folder, name, Session().FileEnv())) {
        DeleteParadoxTable(*existing, Session().FileEnv());
        Session().TableChanged(*existing);
    }
    const std::filesystem::path file = folder / name.toStdString();
    TParadoxWriter writer(file, defs, 0, 1252, Session().FileEnv());
    std::vector<TValue> values(columns.size());
    int count = 0;
    // Next sets Eof at the last record without moving, so every record is written once.
    for (FSource->First(); !FSource->Eof(); FSource->Next()) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            values[i] = FSource->Fields(columns[i]).Value();
        if (FRecordHook) {
            // A copy of the values is kept, so that afterwards the hook's changes can be told
            // apart from the copied ones.
            const std::vector<TValue> copied = values;
            FRecordHook(values);
            // Only what the hook changed is cut to fit: a copied value that
            // does not fit its column is refused by the writer, not shortened.
            for (std::size_t i = 0; i < values.size(); ++i) {
                const auto* text = std::get_if<QString>(&values[i]);
                if (text && values[i] != copied[i])
                    values[i] = writer.FitText(static_cast<int>(i), *text);
            }
        }
        writer.Append(values);
        ++count;
    }
    // The count is stored only after the commit succeeds.
    writer.Commit();
    Session().TableChanged(file);
    FMovedCount = count;
    return count;
}
