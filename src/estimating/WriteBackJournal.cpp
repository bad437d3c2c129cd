#include "estimating/WriteBackJournal.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <stdexcept>
#include <type_traits>

// The file is text, a line per item, fields separated by tabs, every byte
// string and name in hexadecimal, its trailing zero bytes (of which text
// fields are mostly made) as "~<count>" where there are at least four:
//   varnel write-back journal 3
//   table <path>
//   when <ISO 8601 date and time with milliseconds>
//   phases <id>,<id>...
//   field <index> <name>              (one line per field written)
//   keyfields <count>
//   records <count>
//   R <block> <slot> <offset> <identity> <key text> <old bytes>...
//   end
//   W <first> <last> <field> <bytes>  (records first to last got these bytes)
// Old bytes the same as those of the record before are "=", and a "W" line
// stands for a run of records given the same bytes: a write-back writes the
// same values into line item after line item, and most of them had the same
// (blank) ones before.
// A reader takes the journal only when the records are complete ("end"); the
// "W" lines are read up to the first that is cut short or damaged. Journals
// written before are read as well: versions 2 and 1 have no "=" and a "W"
// line per record and field ("W <record> <field> <bytes>"), version 1 no "~"
// either.

namespace {

// The journal's first line, by version.
const QByteArray Magic = "varnel write-back journal 3";
const QByteArray MagicWithoutRepeats = "varnel write-back journal 2";
const QByteArray MagicWithoutZeroRuns = "varnel write-back journal 1";
// Stands for the old bytes of the same field of the record before.
constexpr char Repeat[] = "=";
// Zero bytes written as "~<count>" from this many on; no field is longer
// than the longest run a reader takes.
constexpr qsizetype ShortestZeroRun = 4;
constexpr qsizetype LongestZeroRun = 1 << 16;
const QString Suffix = QStringLiteral(".wbj");

// The appenders write straight into the journal's text, without a temporary
// per value: a large write-back journals tens of thousands of lines. The text
// is a std::string, whose appends of a character or a few are inline.
void AppendNumber(std::string& out, long long number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end);
}

void AppendHex(std::string& out, QByteArrayView bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes[bytes.size() - 1 - zeros] == '\0')
        ++zeros;
    if (zeros < ShortestZeroRun)
        zeros = 0;
    for (const char c : bytes.first(bytes.size() - zeros)) {
        const auto byte = static_cast<unsigned char>(c);
        out += Digits[byte >> 4];
        out += Digits[byte & 15];
    }
    if (zeros > 0) {
        out += '~';
        AppendNumber(out, zeros);
    }
}

// A tab and `bytes`, or "=" where they are those of `before`.
void AppendBytes(std::string& out, const QByteArray& bytes, const QByteArray* before) {
    out += '\t';
    if (before && *before == bytes)
        out += Repeat;
    else
        AppendHex(out, bytes);
}

// "<tag>\t<field>\t<field>..." without the line break.
template <typename... TFields>
void AppendLine(std::string& out, const char* tag, const TFields&... fields) {
    out += tag;
    const auto field = [&out](const auto& value) {
        out += '\t';
        if constexpr (std::is_integral_v<std::decay_t<decltype(value)>>)
            AppendNumber(out, static_cast<long long>(value));
        else
            AppendHex(out, value);
    };
    (field(fields), ...);
}

// The bytes of a hexadecimal text, with `zeroRuns` followed by "~<count>"
// zero bytes where it has a "~"; std::nullopt for anything else.
std::optional<QByteArray> FromHex(QByteArrayView text, bool zeroRuns) {
    qsizetype zeros = 0;
    if (const qsizetype tilde = zeroRuns ? text.indexOf('~') : -1; tilde >= 0) {
        const QByteArrayView count = text.sliced(tilde + 1);
        const auto [end, error] = std::from_chars(count.begin(), count.end(), zeros);
        if (error != std::errc() || end != count.end() || count.isEmpty() ||
            zeros < ShortestZeroRun || zeros > LongestZeroRun)
            return std::nullopt;
        text = text.first(tilde);
    }
    // Decoded here in one pass that also checks every digit: QByteArray::fromHex
    // takes a copy of the text and skips what is not a digit, so it would
    // need a second pass, and the undo of a large write-back decodes tens of
    // thousands of fields (the copies cost it a tenth of its time).
    static const auto values = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (int c = 0; c < 10; ++c)
            table[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
        for (int c = 0; c < 6; ++c) {
            table[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
            table[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
        }
        return table;
    }();
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes(text.size() / 2 + zeros, '\0');
    const auto* from = reinterpret_cast<const std::uint8_t*>(text.data());
    for (qsizetype i = 0; i < text.size() / 2; ++i) {
        const int high = values[from[2 * i]], low = values[from[2 * i + 1]];
        if ((high | low) < 0)
            return std::nullopt;
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

template <typename T> std::optional<T> Number(QByteArrayView text) {
    T value{};
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
    if (error != std::errc() || end != text.end() || text.isEmpty())
        return std::nullopt;
    return value;
}

// The lines of a text, each split at its tabs, read one by one without a
// copy of either; the text after the last line break (empty, or a line cut
// short) is not a line.
class TLines {
public:
    explicit TLines(QByteArrayView text) : FText(text) {}

    // The fields of the next line; none at the end.
    const std::vector<QByteArrayView>& Next() {
        FFields.clear();
        const qsizetype end = FText.indexOf('\n', FAt);
        if (end < 0)
            return FFields;
        const QByteArrayView line = FText.sliced(FAt, end - FAt);
        FAt = end + 1;
        qsizetype from = 0;
        for (qsizetype tab; (tab = line.indexOf('\t', from)) >= 0; from = tab + 1)
            FFields.push_back(line.sliced(from, tab - from));
        FFields.push_back(line.sliced(from));
        return FFields;
    }

private:
    QByteArrayView FText;
    qsizetype FAt = 0;
    std::vector<QByteArrayView> FFields;
};

std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(file.toStdString());
}

// The parse of one journal's text; std::nullopt when it is incomplete or
// damaged. With `headOnly` only its first lines are read, up to the phases.
std::optional<TWriteBackJournal> Parse(const QByteArray& text, const QString& file, bool headOnly) {
    TLines lines(text);
    TWriteBackJournal journal;
    journal.File = file;
    const auto tagged = [](const std::vector<QByteArrayView>& line, const char* tag,
                           std::size_t size) { return line.size() == size && line[0] == tag; };
    const std::vector<QByteArrayView>* line = &lines.Next();
    if (line->size() != 1)
        return std::nullopt;
    const QByteArrayView magic = (*line)[0];
    const bool repeats = magic == Magic;
    const bool zeroRuns = repeats || magic == MagicWithoutRepeats;
    if (!zeroRuns && magic != MagicWithoutZeroRuns)
        return std::nullopt;
    const auto fromHex = [zeroRuns](QByteArrayView hex) { return FromHex(hex, zeroRuns); };
    line = &lines.Next();
    const auto table = tagged(*line, "table", 2) ? fromHex((*line)[1]) : std::nullopt;
    if (!table)
        return std::nullopt;
    journal.Table = QString::fromUtf8(*table);
    line = &lines.Next();
    if (!tagged(*line, "when", 2))
        return std::nullopt;
    journal.When = QDateTime::fromString(QString::fromLatin1((*line)[1]), Qt::ISODateWithMs);
    line = &lines.Next();
    if (!journal.When.isValid() || !tagged(*line, "phases", 2))
        return std::nullopt;
    for (const QLatin1StringView id :
         QLatin1StringView((*line)[1]).tokenize(u',', Qt::SkipEmptyParts)) {
        const auto phase = Number<qint64>(QByteArrayView(id.data(), id.size()));
        if (!phase)
            return std::nullopt;
        journal.Phases << *phase;
    }
    if (headOnly)
        return journal;
    for (line = &lines.Next(); tagged(*line, "field", 3); line = &lines.Next()) {
        const auto number = Number<int>((*line)[1]);
        const auto name = fromHex((*line)[2]);
        if (!number || !name)
            return std::nullopt;
        journal.Fields.push_back(*number);
        journal.FieldNames << QString::fromUtf8(*name);
    }
    const auto keyFields = tagged(*line, "keyfields", 2) ? Number<int>((*line)[1]) : std::nullopt;
    if (!keyFields)
        return std::nullopt;
    journal.KeyFields = *keyFields;
    line = &lines.Next();
    const auto count = tagged(*line, "records", 2) ? Number<qsizetype>((*line)[1]) : std::nullopt;
    const std::size_t fields = journal.Fields.size();
    // A record takes a line of at least this many bytes.
    if (!count || *count < 0 || *count > text.size() / 8)
        return std::nullopt;
    journal.Records.reserve(static_cast<std::size_t>(*count));
    for (qsizetype r = 0; r < *count; ++r) {
        line = &lines.Next();
        if (!tagged(*line, "R", 6 + fields))
            return std::nullopt;
        TJournalRecord record;
        const auto block = Number<int>((*line)[1]);
        const auto slot = Number<int>((*line)[2]);
        const auto offset = Number<qint64>((*line)[3]);
        const auto identity = fromHex((*line)[4]);
        const auto key = fromHex((*line)[5]);
        if (!block || !slot || !offset || !identity || !key)
            return std::nullopt;
        record.Block = *block;
        record.Slot = *slot;
        record.Offset = *offset;
        record.Identity = *identity;
        record.Key = QString::fromUtf8(*key);
        record.Old.reserve(fields);
        for (std::size_t f = 0; f < fields; ++f) {
            const QByteArrayView hex = (*line)[6 + f];
            // "=" shares the storage of the bytes it repeats.
            if (repeats && hex == Repeat && r > 0) {
                record.Old.push_back(journal.Records.back().Old[f]);
                continue;
            }
            const auto old = fromHex(hex);
            if (!old)
                return std::nullopt;
            record.Old.push_back(*old);
        }
        record.Written.resize(fields);
        journal.Records.push_back(std::move(record));
    }
    line = &lines.Next();
    if (line->size() != 1 || (*line)[0] != "end")
        return std::nullopt;
    // What was written is appended after the sync: a crash of the system may
    // leave its end damaged, which is then passed over.
    // The records of a line: a run from version 3 on, else one. The runs of
    // a field follow one another, as they are written; one that goes back
    // (a damaged journal) ends the reading, which so never takes more steps
    // than there are records and fields.
    const std::size_t runFields = repeats ? 1 : 0;
    std::vector<qsizetype> nextRun(fields, 0);
    for (line = &lines.Next(); tagged(*line, "W", 4 + runFields); line = &lines.Next()) {
        const auto first = Number<qsizetype>((*line)[1]);
        const auto last = Number<qsizetype>((*line)[1 + runFields]);
        const auto f = Number<std::size_t>((*line)[2 + runFields]);
        const auto bytes = fromHex((*line)[3 + runFields]);
        if (!first || !last || !f || !bytes || *first < 0 || *first > *last || *last >= *count ||
            *f >= fields || (repeats && *first < nextRun[*f]))
            break;
        nextRun[*f] = *last + 1;
        // The records of a run share the bytes' storage.
        for (auto r = static_cast<std::size_t>(*first); r <= static_cast<std::size_t>(*last); ++r)
            journal.Records[r].Written[*f] = *bytes;
    }
    return journal;
}

} // namespace

QString TJournalRecord::Name() const {
    return Key.isEmpty() ? QStringLiteral("record at byte ") + QString::number(Offset) : Key;
}

int TWriteBackJournal::WrittenRecords() const {
    return static_cast<int>(std::count_if(Records.begin(), Records.end(), [](const auto& record) {
        return std::any_of(record.Written.begin(), record.Written.end(),
                           [](const auto& written) { return written.has_value(); });
    }));
}

QString TWriteBackJournal::Folder(const QString& programFolder) {
    return programFolder + QStringLiteral("/WriteBacks");
}

QString TWriteBackJournal::TableName(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

namespace {

std::optional<TWriteBackJournal> Read(const QString& file, TFileEnv& env, bool headOnly) {
    std::unique_ptr<TOpenFile> opened;
    qint64 size = 0;
    if (!env.OpenRead(PathOf(file), opened).Ok() || !opened->Size(size).Ok())
        return std::nullopt;
    // A head is a few short lines: its first bytes hold it unless the
    // phases are very many, and then it is read whole.
    constexpr qint64 HeadBytes = 64 * 1024;
    for (qint64 length = headOnly ? std::min(size, HeadBytes) : size;; length = size) {
        QByteArray text(static_cast<qsizetype>(length), Qt::Uninitialized);
        std::size_t got = 0;
        const auto into = std::span(reinterpret_cast<std::uint8_t*>(text.data()),
                                    static_cast<std::size_t>(text.size()));
        if (!opened->ReadAt(0, into, got).Ok() || got != into.size())
            return std::nullopt;
        auto journal = Parse(text, file, headOnly);
        if (journal || length == size)
            return journal;
    }
}

std::vector<TWriteBackJournal> ListJournals(const QString& folder, const QString& table,
                                            TFileEnv& env, bool headOnly) {
    std::vector<std::string> names;
    std::vector<TWriteBackJournal> journals;
    if (!env.List(PathOf(folder), names).Ok())
        return journals;
    for (const std::string& name : names) {
        const QString file = folder + QLatin1Char('/') + QString::fromStdString(name);
        if (!file.endsWith(Suffix))
            continue;
        if (auto journal = Read(file, env, headOnly); journal && journal->Table == table)
            journals.push_back(std::move(*journal));
    }
    std::stable_sort(journals.begin(), journals.end(),
                     [](const auto& a, const auto& b) { return a.When < b.When; });
    return journals;
}

} // namespace

std::optional<TWriteBackJournal> TWriteBackJournal::Load(const QString& file, TFileEnv& env) {
    return Read(file, env, false);
}

std::vector<TWriteBackJournal> TWriteBackJournal::List(const QString& folder, const QString& table,
                                                       TFileEnv& env) {
    return ListJournals(folder, table, env, false);
}

std::vector<TWriteBackJournal> TWriteBackJournal::Heads(const QString& folder, const QString& table,
                                                        TFileEnv& env) {
    return ListJournals(folder, table, env, true);
}

TJournalWriter::TJournalWriter(TWriteBackJournal& journal, const QString& folder,
                               const QString& shortName, TFileEnv& env) {
    const QString base = folder + QLatin1Char('/') + shortName + QLatin1Char('-') +
                         journal.When.toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    FFile = base + Suffix;
    if (!QDir().mkpath(folder))
        Fail(QStringLiteral("the folder cannot be made"));
    // Two write-backs in one millisecond: "_2" to "_9" sort after the first.
    for (int n = 2; env.IsFile(PathOf(FFile)); ++n) {
        if (n > 9)
            Fail(QStringLiteral("the file exists"));
        FFile = base + QLatin1Char('_') + QString::number(n) + Suffix;
    }
    // The header and records are written under a temporary name and renamed
    // into place once written, so that no reader sees half of them; the
    // written lines follow through the same open file. They are synced with
    // the written lines: the table changes only after that sync, and a crash
    // before it leaves at worst a journal cut short, which is passed over,
    // beside a table that nothing changed.
    const QString temporary = FFile + QStringLiteral(".tmp");
    const TIoStatus created = env.Create(PathOf(temporary), FOpened);
    if (!created.Ok())
        Fail(created.Reason());
    journal.File = FFile;

    std::string text = Magic.toStdString() + '\n';
    AppendLine(text, "table", journal.Table.toUtf8());
    text += "\nwhen\t" + journal.When.toString(Qt::ISODateWithMs).toStdString() + '\n';
    text += "phases\t";
    for (qsizetype p = 0; p < journal.Phases.size(); ++p) {
        if (p > 0)
            text += ',';
        AppendNumber(text, journal.Phases[p]);
    }
    text += '\n';
    for (std::size_t f = 0; f < journal.Fields.size(); ++f) {
        AppendLine(text, "field", journal.Fields[f],
                   journal.FieldNames[static_cast<qsizetype>(f)].toUtf8());
        text += '\n';
    }
    AppendLine(text, "keyfields", journal.KeyFields);
    text += '\n';
    AppendLine(text, "records", journal.Records.size());
    text += '\n';
    const TJournalRecord* before = nullptr;
    for (const TJournalRecord& record : journal.Records) {
        AppendLine(text, "R", record.Block, record.Slot, record.Offset, record.Identity,
                   record.Key.toUtf8());
        for (qsizetype f = 0; f < record.Old.size(); ++f)
            AppendBytes(text, record.Old[f], before ? &before->Old[f] : nullptr);
        text += '\n';
        before = &record;
    }
    FRuns.resize(journal.Fields.size());
    text += "end\n";
    try {
        Append(text);
        const TIoStatus renamed = env.Rename(PathOf(temporary), PathOf(FFile));
        if (!renamed.Ok())
            Fail(renamed.Reason());
    } catch (...) {
        FOpened.reset();
        (void)env.Remove(PathOf(temporary));
        throw;
    }
}

TJournalWriter::~TJournalWriter() = default;

void TJournalWriter::Fail(const QString& reason) {
    FFailed = true;
    throw std::runtime_error(QStringLiteral("Cannot write the write-back journal %1: %2")
                                 .arg(FFile, reason)
                                 .toStdString());
}

void TJournalWriter::Append(const std::string& text) {
    const TIoStatus status = FOpened->WriteAt(
        FSize, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!status.Ok())
        Fail(status.Reason());
    FSize += static_cast<qint64>(text.size());
}

void TJournalWriter::Written(std::size_t record, std::size_t field, const QByteArray& bytes) {
    std::optional<TRun>& run = FRuns.at(field);
    if (run && run->Last + 1 == record && run->Bytes == bytes) {
        run->Last = record;
        return;
    }
    EndRun(field);
    run = TRun{record, record, bytes};
}

void TJournalWriter::EndRun(std::size_t field) {
    std::optional<TRun>& run = FRuns[field];
    if (!run)
        return;
    AppendLine(FPending, "W", run->First, run->Last, field, run->Bytes);
    FPending += '\n';
    run.reset();
}

void TJournalWriter::Finish() {
    for (std::size_t f = 0; f < FRuns.size(); ++f)
        EndRun(f);
    if (!FPending.empty()) {
        Append(FPending);
        FPending.clear();
    }
    const TIoStatus status = FOpened->Sync();
    if (!status.Ok())
        Fail(status.Reason());
}
