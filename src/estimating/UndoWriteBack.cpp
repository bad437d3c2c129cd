#include "estimating/UndoWriteBack.h"

#include "db/Session.h"
#include "db/Table.h"
#include "db/format/DBEngineError.h"
#include "db/format/FileLock.h"
#include "db/format/ParadoxTable.h"
#include "estimating/EngineLocks.h"
#include "estimating/ErrorText.h"
#include "estimating/StatusView.h"
#include "platform/Prompt.h"

#include <QFileInfo>

#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace {

std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// How the journals name the line-item table of `projectPath`; "" when it has none.
QString JournalledTable(const QString& projectPath, TFileEnv& env) {
    const auto table = FindTableFile(projectPath.toStdString(), QStringLiteral("OSTR_PRD.db"), env);
    return table ? TWriteBackJournal::TableName(*table) : QString();
}

} // namespace

TUndoWriteBack::TUndoWriteBack(TStatusView& view, TPrompt& prompt, QString journalFolder)
    : FView(view), FPrompt(prompt), FJournalFolder(std::move(journalFolder)) {}

std::vector<TWriteBackJournal> TUndoWriteBack::WriteBacks(const QString& projectPath) const {
    TFileEnv& env = Session().FileEnv();
    const QString table = JournalledTable(projectPath, env);
    if (table.isEmpty())
        return {};
    return TWriteBackJournal::List(FJournalFolder, table, env);
}

std::optional<TWriteBackJournal> TUndoWriteBack::Latest(const QString& projectPath) const {
    TFileEnv& env = Session().FileEnv();
    const QString table = JournalledTable(projectPath, env);
    if (table.isEmpty())
        return std::nullopt;
    // The newest journal that List would give: one cut short is passed over.
    const auto heads = TWriteBackJournal::Heads(FJournalFolder, table, env);
    for (auto head = heads.rbegin(); head != heads.rend(); ++head)
        if (auto journal = TWriteBackJournal::Load(head->File, env))
            return journal;
    return std::nullopt;
}

TUndoResult TUndoWriteBack::Undo(const TWriteBackJournal& journal) {
    const std::filesystem::path file = journal.Table.toStdString();
    // Like the write-back, the undo takes the table for its whole run.
    TFileEnv& env = Session().FileEnv();
    const TTableWriterHold hold(file, env);
    // The records are put back in one batch, which opens, locks and checks
    // the table once; its line items are read through it too. Each record is
    // read again as the batch stages it, and all are written together at the
    // end (or what was staged, when the undo is cancelled or a record refuses).
    TRecordBatch batch(file, env);
    const TParadoxTable& table = batch.Table();

    // A table whose key or written fields are no longer those journalled
    // (rebuilt since) is left alone.
    bool matches = table.KeyFieldCount() == journal.KeyFields;
    for (std::size_t f = 0; f < journal.Fields.size() && matches; ++f) {
        const auto field = static_cast<std::size_t>(journal.Fields[f]);
        matches = field < table.Fields().size() &&
                  table.Fields()[field].Name.compare(journal.FieldNames[static_cast<qsizetype>(f)],
                                                     Qt::CaseInsensitive) == 0;
    }
    if (!matches)
        throw EDBEngineError(
            DBErrorCode::General,
            QStringLiteral("%1: the table's fields are not those of the journal %2")
                .arg(QString::fromStdString(table.FileName().string()), journal.File));

    // Where each written record is now: where it was, or in a keyed table
    // where the record of its key is. The record there is that record still
    // unless the table was restructured since; only then is the table
    // searched for the keys.
    std::vector<std::size_t> written;
    for (std::size_t r = 0; r < journal.Records.size(); ++r)
        for (const auto& field : journal.Records[r].Written)
            if (field) {
                written.push_back(r);
                break;
            }
    std::vector<std::optional<TRecordPos>> places(journal.Records.size());
    std::unordered_map<std::string, std::size_t> moved; // by key
    for (const std::size_t r : written) {
        const TJournalRecord& entry = journal.Records[r];
        const TRecordPos pos{static_cast<std::uint16_t>(entry.Block), entry.Slot, entry.Offset};
        const bool there = journal.KeyFields == 0 || batch.Holds(pos, Bytes(entry.Identity));
        if (there)
            places[r] = pos;
        else
            moved[entry.Identity.toStdString()] = r;
    }
    if (!moved.empty())
        table.ForEachRecord([&](const TRecordView& record) {
            const auto bytes = record.KeyBytes();
            const auto key = moved.find(std::string(bytes.begin(), bytes.end()));
            if (key != moved.end())
                places[key->second] = record.Position();
            return true;
        });

    TUndoResult result;
    int staged = 0;
    const auto commit = [&] {
        batch.Commit();
        result.Restored += staged;
        staged = 0;
    };
    batch.Reserve(written.size());
    const int count = static_cast<int>(written.size());
    FView.SetProgressMaximum(count);
    TProgressThrottle shown(count);
    int done = 0;
    std::vector<TWrittenField> fields(journal.Fields.size());
    for (const std::size_t r : written) {
        // What was put back stays put back; a later undo finishes the rest.
        if (FView.CancelRequested()) {
            commit();
            throw std::runtime_error("The undo was cancelled.");
        }
        FView.SetProgressPosition(++done);
        if (shown.Show(done))
            FView.ShowStatus(QStringLiteral("Restoring item %1\\%2").arg(done).arg(count));
        const TJournalRecord& entry = journal.Records[r];
        TRestoreOutcome outcome = TRestoreOutcome::Changed;
        if (places[r]) {
            // The fields' storage serves record after record.
            for (std::size_t f = 0; f < journal.Fields.size(); ++f) {
                TWrittenField& field = fields[f];
                field.Field = journal.Fields[f];
                const auto old = Bytes(entry.Old[f]);
                field.Old.assign(old.begin(), old.end());
                if (entry.Written[f]) {
                    const auto bytes = Bytes(*entry.Written[f]);
                    if (!field.Written)
                        field.Written.emplace();
                    field.Written->assign(bytes.begin(), bytes.end());
                } else {
                    field.Written.reset();
                }
            }
            try {
                batch.CheckNotInEdit(*places[r]);
                outcome = batch.RestoreWritten(*places[r], Bytes(entry.Identity),
                                               journal.KeyFields == 0, fields);
            } catch (...) {
                commit();
                throw;
            }
        }
        if (outcome == TRestoreOutcome::Changed)
            result.Changed << entry.Name();
        else if (outcome == TRestoreOutcome::Staged)
            ++staged;
    }
    commit();
    FView.SetProgressPosition(0);
    if (result.Restored > 0)
        Session().TableChanged(table.FileName());
    return result;
}

bool TUndoWriteBack::Execute(const QString& title, const QString& projectPath) {
    FUndoneJournal.clear();
    const std::optional<TWriteBackJournal> newest = Latest(projectPath);
    if (!newest) {
        FPrompt.Message(QStringLiteral("No write-back of %1 to undo").arg(title),
                        TMsgType::Information, TMsgButtons::Ok);
        return false;
    }
    const TWriteBackJournal& latest = *newest;
    const QString date = latest.When.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    if (FPrompt.Message(QStringLiteral("Undo the write-back of %1 of %2 on %3 records?")
                            .arg(title, date)
                            .arg(latest.WrittenRecords()),
                        TMsgType::Confirmation, TMsgButtons::YesNo) != TMsgAnswer::Yes ||
        !MayWriteDespiteEngineLocks(FPrompt, latest.Table))
        return false;
    TUndoResult result;
    try {
        result = Undo(latest);
    } catch (const std::exception& error) {
        FPrompt.Message(QStringLiteral("The write-back was not wholly undone; run the undo again "
                                       "to finish it\r\n") +
                            ErrorText(error),
                        TMsgType::Information, TMsgButtons::Ok);
        return false;
    }
    FUndoneJournal = latest.File;
    const TIoStatus removed = Session().FileEnv().Remove(latest.File.toStdString());
    FView.ShowStatus(QStringLiteral("Write-back of %1 undone: %2 records restored")
                         .arg(date)
                         .arg(result.Restored));
    if (!result.Changed.isEmpty()) {
        // The first keys name the records: a list of thousands made a box
        // taller than the screen, its button out of reach.
        constexpr qsizetype Named = 20;
        QString names = result.Changed.mid(0, Named).join(QStringLiteral(", "));
        if (result.Changed.size() > Named)
            names += QStringLiteral(" and %1 more").arg(result.Changed.size() - Named);
        FPrompt.Message(QStringLiteral("%1 records changed since the write-back were left as "
                                       "they are: %2")
                            .arg(result.Changed.size())
                            .arg(names),
                        TMsgType::Information, TMsgButtons::Ok);
    }
    if (!removed.Ok())
        FPrompt.Message(QStringLiteral("The journal %1 could not be removed: %2")
                            .arg(latest.File, removed.Reason()),
                        TMsgType::Information, TMsgButtons::Ok);
    return true;
}
