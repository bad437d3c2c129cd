#include "estimating/WriteBack.h"

#include "db/Table.h"
#include "db/format/DBEngineError.h"
#include "db/format/FileLock.h"
#include "estimating/ErrorText.h"
#include "estimating/StatusView.h"
#include "estimating/WriteBackJournal.h"
#include "platform/Prompt.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace {

QByteArray Bytes(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The 0-based number of field `name`; raises EDBEngineError(NotFound) naming
// it when the table lacks it.
int FieldNumber(TTable& table, const QString& name) {
    return table.FieldByName(name).FieldNo() - 1;
}

// True when the record still is as the journal has it: in the same place,
// with the same identity and the old bytes in every field to be written.
bool AsJournalled(const TJournalRecord& entry, const TRecordView& record,
                  const TWriteBackJournal& journal) {
    QByteArray identity;
    if (journal.KeyFields == 0)
        identity = Bytes(record.Bytes());
    for (int f = 0; f < journal.KeyFields; ++f)
        identity += Bytes(record.FieldBytes(f));
    if (record.Position().Offset != entry.Offset || identity != entry.Identity)
        return false;
    for (std::size_t f = 0; f < journal.Fields.size(); ++f)
        if (Bytes(record.FieldBytes(journal.Fields[f])) != entry.Old[f])
            return false;
    return true;
}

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

void TWriteBack::OpenPhase(TTable& table, qint64 phaseId, const QString& projectPath) const {
    table.SetDatabaseName(projectPath);
    table.SetTableName(QStringLiteral("OSTR_PRD.db"));
    table.SetFiltered(true);
    table.SetFilter(QStringLiteral("Link_Phs=") + QString::number(phaseId));
    table.Open();
}

std::vector<std::pair<int, QString>> TWriteBack::TargetFields(TTable& table) const {
    std::vector<std::pair<int, QString>> fields;
    if (IncMileLog)
        fields.emplace_back(FieldNumber(table, MilestoneField()), MilestoneField());
    if (IncRefLog)
        fields.emplace_back(FieldNumber(table, QStringLiteral("REFERENCE")),
                            QStringLiteral("REFERENCE"));
    return fields;
}

void TWriteBack::Journal(TWriteBackJournal& journal, qint64 phaseId,
                         const QString& projectPath) const {
    TTable table;
    try {
        OpenPhase(table, phaseId, projectPath);
        if (journal.Table.isEmpty()) {
            const auto targets = TargetFields(table);
            for (const auto& [number, name] : targets) {
                journal.Fields.push_back(number);
                journal.FieldNames << name;
            }
            journal.KeyFields = table.KeyFieldCount();
            journal.Table = QFileInfo(table.DisplayName()).canonicalFilePath();
        }
        for (table.First(); !table.Eof(); table.Next()) {
            const TRecordView record = table.CurrentRecord();
            TJournalRecord entry;
            entry.Block = record.Position().Block;
            entry.Slot = record.Position().Slot;
            entry.Offset = record.Position().Offset;
            QStringList key;
            for (int f = 0; f < journal.KeyFields; ++f) {
                entry.Identity += Bytes(record.FieldBytes(f));
                key << table.Fields(f).AsString();
            }
            if (journal.KeyFields == 0)
                entry.Identity = Bytes(record.Bytes());
            entry.Key = key.join(QLatin1Char('/'));
            for (const int field : journal.Fields)
                entry.Old.push_back(Bytes(record.FieldBytes(field)));
            entry.Written.resize(journal.Fields.size());
            journal.Records.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        // Nothing of this phase is journalled; its logging reports the error.
    }
}

// Each record is taken into edit (locked and read anew), checked against its
// journal entry, given both marks and written in one go; then the bytes its
// fields got go into the journal. A record that cannot be written ends the
// write-back: the edit is cancelled and the table closed before the error is
// passed on. Returns false when the user cancelled between two records.
bool TWriteBack::LogPhase(qint64 phaseId, const QString& projectPath, TWriteBackJournal& journal,
                          std::size_t next, std::size_t end, TJournalWriter* writer,
                          TWriteBackResult& result) {
    const QString milestone = MilestoneField();
    TTable table;
    OpenPhase(table, phaseId, projectPath);
    table.First();
    const int count = table.RecordCount();
    FView.SetProgressMaximum(count);
    FView.SetProgressPosition(0);
    for (int i = 1; i <= count; ++i, ++next) {
        if (FView.CancelRequested())
            return false;
        FView.SetProgressPosition(i);
        FView.ShowStatus(QStringLiteral("Logging item %1\\%2").arg(i).arg(count));
        try {
            table.Edit();
            if (next >= end || !AsJournalled(journal.Records[next], table.CurrentRecord(), journal))
                throw EDBEngineError(DBErrorCode::Locked,
                                     QStringLiteral("Record changed by another user since "
                                                    "the write-back began. Table: %1")
                                         .arg(table.DisplayName()));
            if (IncMileLog)
                table.FieldByName(milestone).SetValue(TValue(qint64(1)));
            if (IncRefLog)
                table.FieldByName(QStringLiteral("REFERENCE"))
                    .SetValue(TValue(ReferenceText(Now())));
            table.Post();
        } catch (...) {
            if (table.Active())
                table.Cancel();
            table.Close();
            throw;
        }
        ++result.Written;
        const TRecordView record = table.CurrentRecord();
        for (std::size_t f = 0; f < journal.Fields.size(); ++f)
            writer->Written(next, f, Bytes(record.FieldBytes(journal.Fields[f])));
        if (writer->Failed())
            throw std::runtime_error("The write-back's journal cannot take what was written");
        table.Next();
    }
    FView.SetProgressPosition(0);
    if (IncMileLog)
        FView.ShowStatus(QStringLiteral("HV logging to ") + milestone);
    if (IncRefLog)
        FView.ShowStatus(QStringLiteral("HV logging to Reference"));
    table.Close();
    return true;
}

QString TWriteBack::ResultText(const TWriteBackResult& result) {
    if (result.Written == 0)
        return QStringLiteral("No line item was written.");
    return QStringLiteral("%1 of %2 line items were written; Undo Write-back takes them back.")
        .arg(result.Written)
        .arg(result.Records);
}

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

    // The table is taken for the whole run before anything is journalled or
    // written, so that a second write-back is refused while nothing has
    // changed.
    std::optional<TTableWriterHold> hold;
    try {
        TTable table;
        table.SetDatabaseName(projectPath);
        table.SetTableName(QStringLiteral("OSTR_PRD.db"));
        hold.emplace(table.ResolvedFile(), TFileEnv::Default());
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Error opening table \r\n") + ErrorText(error));
    }

    TWriteBackJournal journal;
    journal.When = Now();
    journal.Phases = phaseIds;
    std::vector<std::size_t> starts;
    for (const qint64 id : phaseIds) {
        starts.push_back(journal.Records.size());
        Journal(journal, id, projectPath);
    }
    starts.push_back(journal.Records.size());
    result.Records = static_cast<int>(journal.Records.size());

    // Without records to mark there is nothing to journal: each phase then
    // only reports (its table's error, or no line items).
    std::optional<TJournalWriter> writer;
    if (!journal.Records.empty()) {
        try {
            writer.emplace(journal, FJournalFolder, QFileInfo(projectPath).fileName());
        } catch (const std::exception& error) {
            return fail(QStringLiteral(
                            "The write-back changed nothing: its journal cannot be written\r\n") +
                        ErrorText(error));
        }
        const auto journals = TWriteBackJournal::List(FJournalFolder, journal.Table);
        for (std::size_t i = 0; i + KeptWriteBacks < journals.size(); ++i)
            (void)TFileEnv::Default().Remove(journals[i].File.toStdString());
    }
    try {
        for (qsizetype k = 0; k < phaseIds.size(); ++k) {
            const auto at = static_cast<std::size_t>(k);
            if (!LogPhase(phaseIds[k], projectPath, journal, starts[at], starts[at + 1],
                          writer ? &*writer : nullptr, result)) {
                result.Cancelled = true;
                break;
            }
        }
        if (writer)
            writer->Finish();
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Error opening table \r\n") + ErrorText(error));
    }
    if (result.Cancelled) {
        FView.SetProgressPosition(0);
        FPrompt.Message(QStringLiteral("The write-back was cancelled.\r\n\r\n") +
                            ResultText(result),
                        TMsgType::Information, TMsgButtons::Ok);
    }
    return result;
}
