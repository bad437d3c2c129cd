#pragma once

#include "db/format/FileEnv.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One line item a write-back is to mark, as its journal keeps it.
struct TJournalRecord {
    // Where the record was in the table file when it was journalled.
    int Block = 0;
    int Slot = 0;
    qint64 Offset = 0;
    // The record's identity: the bytes of its key fields in a keyed table,
    // else the whole record's old bytes.
    QByteArray Identity;
    // The key values as text ("101"), or "" in a table without a key.
    QString Key;
    // Per journalled field: its bytes before the write-back, and what the
    // write-back wrote into it, once it has. A write-back journals one or two
    // fields, which then take no allocation of their own.
    QVarLengthArray<QByteArray, 2> Old;
    QVarLengthArray<std::optional<QByteArray>, 2> Written;

    // The key for reports: the key values, else "record at byte <offset>".
    QString Name() const;
};

// The journal of one write-back: the table, the time, the phases, the fields
// written (0-based index and name), and every record it is to mark. The file
// holds a header and the records, written and synced before the first record
// changes, then a line per field written, appended as the write-back goes.
struct TWriteBackJournal {
    QString File; // the journal's own path
    QString Table;
    QDateTime When;
    QList<qint64> Phases;
    std::vector<int> Fields;
    QStringList FieldNames;
    int KeyFields = 0;
    std::vector<TJournalRecord> Records;

    // The records that got at least one field written.
    int WrittenRecords() const;

    // The journal folder below the program folder.
    static QString Folder(const QString& programFolder);
    // How journals name the table `file`: its canonical path, or the path
    // as given where it is not on disk (a test's in-memory file layer).
    static QString TableName(const std::filesystem::path& file);
    // The journals of the table `table` in `folder`, oldest first. A journal
    // whose header or records were cut short (a crash before the write-back
    // changed anything) or that cannot be read is passed over.
    static std::vector<TWriteBackJournal> List(const QString& folder, const QString& table,
                                               TFileEnv& env);
    // The journals of `table` in `folder` as List finds them, oldest first,
    // but of each only its head (File, Table, When, Phases) is read: what
    // choosing the journals to remove needs. A journal whose records are
    // damaged counts here.
    static std::vector<TWriteBackJournal> Heads(const QString& folder, const QString& table,
                                                TFileEnv& env);
    // Reads a journal file; std::nullopt when it is incomplete or damaged.
    static std::optional<TWriteBackJournal> Load(const QString& file, TFileEnv& env);
};

// Writes a journal: the constructor writes the header and every record into a
// new file in the folder (made when missing) and only then gives the file its
// name; Written notes the bytes a field is to get, and Finish appends what was
// noted and syncs the file, which the write-back does before it writes those
// bytes into the table. Records given the same bytes one after
// the other take one line. Every failure raises std::runtime_error
// naming the journal and the reason; a failed constructor leaves no file.
class TJournalWriter {
public:
    // `shortName` starts the file name; `journal.File` is set to the path.
    TJournalWriter(TWriteBackJournal& journal, const QString& folder, const QString& shortName,
                   TFileEnv& env);
    ~TJournalWriter();
    void Written(std::size_t record, std::size_t field, const QByteArray& bytes);
    void Finish();
    // True once a write or sync has failed: the journal no longer holds all
    // that was written, and the write-back must stop.
    bool Failed() const { return FFailed; }

private:
    void Append(const std::string& text);
    [[noreturn]] void Fail(const QString& reason);

    QString FFile;
    // Records first to last, side by side, got the same bytes in a field.
    struct TRun {
        std::size_t First = 0;
        std::size_t Last = 0;
        QByteArray Bytes;
    };
    // Notes the run of `field` as a written line, to be appended.
    void EndRun(std::size_t field);

    // Per field, the run that Written extends until a record breaks it.
    std::vector<std::optional<TRun>> FRuns;
    std::string FPending; // written lines not yet appended
    bool FFailed = false;
    std::unique_ptr<TOpenFile> FOpened;
    qint64 FSize = 0;
};

// How many write-backs of a project keep their journals: the newest ones;
// older journals are removed when a write-back starts.
constexpr int KeptWriteBacks = 5;
