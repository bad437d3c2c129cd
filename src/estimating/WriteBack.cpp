#include "estimating/WriteBack.h"

#include "db/Field.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/format/DBEngineError.h"
#include "db/format/FileLock.h"
#include "estimating/EngineLocks.h"
#include "estimating/ErrorText.h"
#include "estimating/StatusView.h"
#include "estimating/WriteBackJournal.h"
#include "platform/Prompt.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <map>
#include <optional>

namespace {

QByteArray Bytes(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// `bytes`, sharing the storage of `before` where it holds the same: the
// fields journalled mostly hold the same bytes from line item to line item.
QByteArray Shared(std::span<const std::uint8_t> bytes, const QByteArray* before) {
    if (before && QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())) == *before)
        return *before;
    return Bytes(bytes);
}

// The 0-based number of field `name`; raises EDBEngineError(NotFound) naming
// it and the table when the table lacks it.
int FieldNumber(const TParadoxTable& table, const QString& name) {
    const int field = table.FieldIndex(name);
    if (field < 0)
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("Field '%1' not found. Table: %2")
                                 .arg(name, QString::fromStdString(table.FileName().string())));
    return field;
}

// The line items of a phase to mark: where each is and its bytes as read,
// all in one buffer (records are of one size), which spares a large
// write-back an allocation per line item.
struct TItems {
    std::vector<TRecordPos> Pos;
    std::vector<std::uint8_t> Bytes;

    void Add(const TRecordView& record) {
        Pos.push_back(record.Position());
        Bytes.insert(Bytes.end(), record.Bytes().begin(), record.Bytes().end());
    }
    std::span<const std::uint8_t> Record(std::size_t i) const {
        const std::size_t size = Bytes.size() / Pos.size();
        return std::span(Bytes).subspan(i * size, size);
    }
};

} // namespace

TWriteBack::TWriteBack(TStatusView& view, TPrompt& prompt, QString journalFolder)
    : FView(view), FPrompt(prompt), FJournalFolder(std::move(journalFolder)) {}

QString TWriteBack::ReferenceText(const QDateTime& when) {
    return QStringLiteral("Horvane: ") +
           QLocale::system().toString(when, QStringLiteral("MMMM d, yyyy - hh:mm"));
}

QString TWriteBack::MilestoneField() const {
    return QStringLiteral("M") + QString::number(MileIndex + 1);
}

std::vector<std::pair<int, QString>> TWriteBack::TargetFields(const TParadoxTable& table) const {
    std::vector<std::pair<int, QString>> fields;
    if (IncMileLog)
        fields.emplace_back(FieldNumber(table, MilestoneField()), MilestoneField());
    if (IncRefLog)
        fields.emplace_back(FieldNumber(table, QStringLiteral("REFERENCE")),
                            QStringLiteral("REFERENCE"));
    return fields;
}

QString TWriteBack::ResultText(const TWriteBackResult& result) {
    if (result.Written == 0)
        return QStringLiteral("No line item was written.");
    return QStringLiteral("%1 of %2 line items were written; Undo Write-back takes them back.")
        .arg(result.Written)
        .arg(result.Records);
}

// The table is taken for the whole run (its writer mark, then its lock) and
// read once under the lock; the journal of every line item to mark is
// written and synced before anything changes. Then the whole run is one
// batch: the line items of every phase are staged (each refused when another
// program has it in edit, and checked against what was read), the bytes they
// get are appended to the journal and synced, and only then are they written,
// so that after a crash at any point the journal knows every field that may
// hold new bytes. A failure or a cancel writes what was staged before it.
TWriteBackResult TWriteBack::DoLogging(const QList<qint64>& phaseIds, const QString& projectPath) {
    TWriteBackResult result;
    if (!IncMileLog && !IncRefLog)
        return result;
    const auto fail = [&](const QString& text) {
        result.Error = text;
        FView.SetProgressPosition(0);
        FPrompt.Message(text + QStringLiteral("\r\n\r\n") + ResultText(result), TMsgType::Error,
                        TMsgButtons::Ok);
        return result;
    };

    TWriteBackJournal journal;
    journal.When = Now();
    journal.Phases = phaseIds;
    // The line items of each phase, in the table's order.
    std::map<qint64, TItems> items;
    std::optional<TTableWriterHold> hold;
    // Each phase is committed as a batch of its own through this one, which
    // holds the table's lock from the reading of its line items to the end.
    std::optional<TRecordBatch> batch;
    try {
        TFileEnv& env = Session().FileEnv();
        TTable located;
        located.SetDatabaseName(projectPath);
        located.SetTableName(QStringLiteral("OSTR_PRD.db"));
        const std::filesystem::path file = located.ResolvedFile();
        // The estimating system's own engine may have the project open.
        if (!MayWriteDespiteEngineLocks(FPrompt, QString::fromStdString(file.string()))) {
            result.Cancelled = true;
            return result;
        }
        // Taken before anything is read, so that a second write-back is
        // refused while nothing has changed.
        hold.emplace(file, env);
        batch.emplace(file, env);
        const TParadoxTable& table = batch->Table();
        const int phaseField = FieldNumber(table, QStringLiteral("Link_Phs"));
        for (const auto& [number, name] : TargetFields(table)) {
            journal.Fields.push_back(number);
            journal.FieldNames << name;
        }
        journal.KeyFields = table.KeyFieldCount();
        journal.Table = TWriteBackJournal::TableName(file);
        for (const qint64 id : phaseIds)
            items[id];
        table.ForEachRecord([&](const TRecordView& record) {
            const TValue phase = record.Value(phaseField);
            const auto* id = std::get_if<qint64>(&phase);
            const auto wanted = id ? items.find(*id) : items.end();
            if (wanted != items.end())
                wanted->second.Add(record);
            return true;
        });
        std::size_t count = 0;
        for (const auto& [id, phase] : items)
            count += phase.Pos.size();
        journal.Records.reserve(count);
        for (const qint64 id : phaseIds) {
            const TItems& phase = items[id];
            for (std::size_t i = 0; i < phase.Pos.size(); ++i) {
                const TRecordPos pos = phase.Pos[i];
                const TRecordView record(table, phase.Record(i), pos);
                TJournalRecord entry;
                entry.Block = pos.Block;
                entry.Slot = pos.Slot;
                entry.Offset = pos.Offset;
                for (int f = 0; f < journal.KeyFields; ++f) {
                    if (f > 0)
                        entry.Key += QLatin1Char('/');
                    entry.Key += ValueToText(record.Value(f));
                }
                entry.Identity = Bytes(journal.KeyFields > 0 ? record.KeyBytes() : record.Bytes());
                const TJournalRecord* before =
                    journal.Records.empty() ? nullptr : &journal.Records.back();
                entry.Old.reserve(journal.Fields.size());
                for (std::size_t f = 0; f < journal.Fields.size(); ++f)
                    entry.Old.push_back(Shared(record.FieldBytes(journal.Fields[f]),
                                               before ? &before->Old[f] : nullptr));
                entry.Written.resize(journal.Fields.size());
                journal.Records.push_back(std::move(entry));
            }
        }
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Error opening table \r\n") + ErrorText(error));
    }
    result.Records = static_cast<int>(journal.Records.size());

    // Without records to mark there is nothing to journal or write: each
    // phase only reports.
    std::optional<TJournalWriter> writer;
    if (!journal.Records.empty()) {
        try {
            writer.emplace(journal, FJournalFolder, QFileInfo(projectPath).fileName(),
                           Session().FileEnv());
            result.Journal = journal.File;
        } catch (const std::exception& error) {
            return fail(QStringLiteral(
                            "The write-back changed nothing: its journal cannot be written\r\n") +
                        ErrorText(error));
        }
        const auto journals =
            TWriteBackJournal::Heads(FJournalFolder, journal.Table, Session().FileEnv());
        for (std::size_t i = 0; i + KeptWriteBacks < journals.size(); ++i)
            (void)Session().FileEnv().Remove(journals[i].File.toStdString());
    }

    const QString milestone = MilestoneField();
    // The reference text changes once a minute. Reading the clock for every
    // line item costs more than the rest of its work (the local time looks at
    // the time zone each time), so it is read again only once the steady
    // clock says that the minute may have turned; and so is the text fitted
    // to the field (a narrow field keeps the characters that fit).
    QElapsedTimer sinceRead;
    qint64 minuteLeft = -1; // milliseconds
    QString reference;
    const auto referenceNow = [&] {
        if (minuteLeft < 0 || sinceRead.elapsed() >= minuteLeft) {
            const QDateTime now = Now();
            reference = batch->Table().FitText(journal.Fields.back(), ReferenceText(now));
            minuteLeft = 60000 - (now.time().second() * 1000 + now.time().msec());
            sinceRead.start();
        }
        return reference;
    };
    std::size_t next = 0; // the journal's record of the next line item
    try {
        // Writes what the batch holds: its bytes into the journal first.
        const auto commit = [&] {
            if (next == 0)
                return;
            for (std::size_t r = 0; r < next; ++r)
                for (std::size_t f = 0; f < journal.Fields.size(); ++f)
                    writer->Written(r, f, *journal.Records[r].Written[f]);
            writer->Finish();
            batch->Commit();
            result.Written = static_cast<int>(next);
        };
        // The bar counts the line items of all phases; the status those of
        // the phase at hand.
        batch->Reserve(journal.Records.size());
        FView.SetProgressMaximum(result.Records);
        FView.SetProgressPosition(0);
        std::vector<TFieldChange> changes; // of the line item at hand
        for (const qint64 id : phaseIds) {
            const TItems& phase = items[id];
            const int count = static_cast<int>(phase.Pos.size());
            TProgressThrottle shown(count);
            for (int i = 1; i <= count; ++i, ++next) {
                if (FView.CancelRequested()) {
                    result.Cancelled = true;
                    break;
                }
                FView.SetProgressPosition(static_cast<int>(next) + 1);
                if (shown.Show(i))
                    FView.ShowStatus(QStringLiteral("Logging item %1\\%2").arg(i).arg(count));
                const auto at = static_cast<std::size_t>(i - 1);
                const TRecordPos pos = phase.Pos[at];
                changes.clear();
                if (IncMileLog)
                    changes.push_back({journal.Fields.front(), TValue(qint64(1))});
                if (IncRefLog)
                    changes.push_back({journal.Fields.back(), referenceNow()});
                std::vector<std::uint8_t> written;
                try {
                    batch->CheckNotInEdit(pos);
                    written = batch->Update(pos, phase.Record(at), changes);
                } catch (...) {
                    // What was staged before this line item is written.
                    commit();
                    throw;
                }
                const TRecordView record(batch->Table(), written, pos);
                for (std::size_t f = 0; f < journal.Fields.size(); ++f) {
                    const std::optional<QByteArray>* before =
                        next > 0 ? &journal.Records[next - 1].Written[f] : nullptr;
                    journal.Records[next].Written[f] =
                        Shared(record.FieldBytes(journal.Fields[f]),
                               before && *before ? &**before : nullptr);
                }
            }
            if (result.Cancelled)
                break;
            if (IncMileLog)
                FView.ShowStatus(QStringLiteral("HV logging to ") + milestone);
            if (IncRefLog)
                FView.ShowStatus(QStringLiteral("HV logging to Reference"));
        }
        // The whole run is one batch: one sync of the journal, one of the
        // table, whatever the number of phases.
        commit();
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Error opening table \r\n") + ErrorText(error));
    }
    FView.SetProgressPosition(0);
    if (result.Cancelled) {
        FPrompt.Message(QStringLiteral("The write-back was cancelled.\r\n\r\n") +
                            ResultText(result),
                        TMsgType::Information, TMsgButtons::Ok);
    }
    return result;
}
