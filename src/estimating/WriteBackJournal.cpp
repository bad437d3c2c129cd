#include "estimating/WriteBackJournal.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <stdexcept>
#include <type_traits>

// The file is text, a line per item, fields separated by tabs, every byte
// string and name in hexadecimal:
//   varnel write-back journal 1
//   table <path>
//   when <ISO 8601 date and time with milliseconds>
//   phases <id>,<id>...
//   field <index> <name>              (one line per field written)
//   keyfields <count>
//   records <count>
//   R <block> <slot> <offset> <identity> <key text> <old bytes>...
//   end
//   W <record> <field> <bytes>        (one line per field written, as it is)
// A reader takes the journal only when the records are complete ("end"); the
// "W" lines are read up to the first that is cut short or damaged.

namespace {

const QByteArray Magic = "varnel write-back journal 1";
const QString Suffix = QStringLiteral(".wbj");

// The appenders write straight into the journal's text, without a temporary
// per value: a large write-back journals tens of thousands of lines.
void AppendHex(QByteArray& out, QByteArrayView bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    const qsizetype at = out.size();
    out.resize(at + 2 * bytes.size());
    char* to = out.data() + at;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *to++ = Digits[byte >> 4];
        *to++ = Digits[byte & 15];
    }
}

void AppendNumber(QByteArray& out, long long number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end - digits);
}

// "<tag>\t<field>\t<field>..." without the line break.
template <typename... TFields>
void AppendLine(QByteArray& out, const char* tag, const TFields&... fields) {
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

std::optional<QByteArray> FromHex(const QByteArray& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(text);
}

std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(file.toStdString());
}

// The parse of one journal's text; std::nullopt when it is incomplete or
// damaged. With `headOnly` only its first lines are read, up to the phases.
std::optional<TWriteBackJournal> Parse(const QByteArray& text, const QString& file, bool headOnly) {
    qsizetype headEnd = -1;
    for (int line = 0; headOnly && line < 4; ++line)
        if ((headEnd = text.indexOf('\n', headEnd + 1)) < 0)
            return std::nullopt;
    QList<QByteArray> lines = (headOnly ? text.left(headEnd + 1) : text).split('\n');
    lines.removeLast(); // the text after the last line break: empty, or cut short
    TWriteBackJournal journal;
    journal.File = file;
    qsizetype at = 0;
    const auto next = [&]() -> QList<QByteArray> {
        return at < lines.size() ? lines[at++].split('\t') : QList<QByteArray>();
    };
    if (lines.value(at++) != Magic)
        return std::nullopt;
    QList<QByteArray> line = next();
    const auto table = line.size() == 2 && line[0] == "table" ? FromHex(line[1]) : std::nullopt;
    if (!table)
        return std::nullopt;
    journal.Table = QString::fromUtf8(*table);
    line = next();
    if (line.size() != 2 || line[0] != "when")
        return std::nullopt;
    journal.When = QDateTime::fromString(QString::fromLatin1(line[1]), Qt::ISODateWithMs);
    line = next();
    if (!journal.When.isValid() || line.size() != 2 || line[0] != "phases")
        return std::nullopt;
    for (const QByteArray& id : line[1].split(','))
        if (!id.isEmpty())
            journal.Phases << id.toLongLong();
    if (headOnly)
        return journal;
    bool ok = true;
    for (line = next(); line.size() == 3 && line[0] == "field"; line = next()) {
        const auto name = FromHex(line[2]);
        if (!name)
            return std::nullopt;
        journal.Fields.push_back(line[1].toInt(&ok));
        journal.FieldNames << QString::fromUtf8(*name);
    }
    if (!ok || line.size() != 2 || line[0] != "keyfields")
        return std::nullopt;
    journal.KeyFields = line[1].toInt(&ok);
    line = next();
    if (!ok || line.size() != 2 || line[0] != "records")
        return std::nullopt;
    const qsizetype count = line[1].toLongLong(&ok);
    const std::size_t fields = journal.Fields.size();
    if (!ok || count < 0 || count > lines.size())
        return std::nullopt;
    for (qsizetype r = 0; r < count; ++r) {
        line = next();
        if (line.size() != static_cast<qsizetype>(6 + fields) || line[0] != "R")
            return std::nullopt;
        TJournalRecord record;
        record.Block = line[1].toInt(&ok);
        bool okSlot = true;
        bool okOffset = true;
        record.Slot = line[2].toInt(&okSlot);
        record.Offset = line[3].toLongLong(&okOffset);
        const auto identity = FromHex(line[4]);
        const auto key = FromHex(line[5]);
        if (!ok || !okSlot || !okOffset || !identity || !key)
            return std::nullopt;
        record.Identity = *identity;
        record.Key = QString::fromUtf8(*key);
        for (std::size_t f = 0; f < fields; ++f) {
            const auto old = FromHex(line[static_cast<qsizetype>(6 + f)]);
            if (!old)
                return std::nullopt;
            record.Old.push_back(*old);
        }
        record.Written.resize(fields);
        journal.Records.push_back(std::move(record));
    }
    if (lines.value(at++) != "end")
        return std::nullopt;
    // What was written is appended after the sync: a crash of the system may
    // leave its end damaged, which is then passed over.
    for (line = next(); line.size() == 4 && line[0] == "W"; line = next()) {
        const qsizetype r = line[1].toLongLong(&ok);
        bool okField = true;
        const int f = line[2].toInt(&okField);
        const auto bytes = FromHex(line[3]);
        if (!ok || !okField || !bytes || r < 0 || r >= count || f < 0 ||
            static_cast<std::size_t>(f) >= fields)
            break;
        journal.Records[static_cast<std::size_t>(r)].Written[static_cast<std::size_t>(f)] = *bytes;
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
    QByteArray text(static_cast<qsizetype>(size), '\0');
    std::size_t got = 0;
    const auto into = std::span(reinterpret_cast<std::uint8_t*>(text.data()),
                                static_cast<std::size_t>(text.size()));
    if (!opened->ReadAt(0, into, got).Ok() || got != into.size())
        return std::nullopt;
    return Parse(text, file, headOnly);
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
    // into place once synced, so that no reader sees half of them; the
    // written lines follow through the same open file.
    const QString temporary = FFile + QStringLiteral(".tmp");
    const TIoStatus created = env.Create(PathOf(temporary), FOpened);
    if (!created.Ok())
        Fail(created.Reason());
    journal.File = FFile;

    QByteArray text = Magic + '\n';
    AppendLine(text, "table", journal.Table.toUtf8());
    text += "\nwhen\t" + journal.When.toString(Qt::ISODateWithMs).toLatin1() + '\n';
    QByteArrayList phases;
    for (const qint64 id : journal.Phases)
        phases << QByteArray::number(id);
    text += "phases\t" + phases.join(',') + '\n';
    for (std::size_t f = 0; f < journal.Fields.size(); ++f) {
        AppendLine(text, "field", journal.Fields[f],
                   journal.FieldNames[static_cast<qsizetype>(f)].toUtf8());
        text += '\n';
    }
    AppendLine(text, "keyfields", journal.KeyFields);
    text += '\n';
    AppendLine(text, "records", journal.Records.size());
    text += '\n';
    for (const TJournalRecord& record : journal.Records) {
        AppendLine(text, "R", record.Block, record.Slot, record.Offset, record.Identity,
                   record.Key.toUtf8());
        for (const QByteArray& old : record.Old)
            AppendLine(text, "", old);
        text += '\n';
    }
    text += "end\n";
    try {
        Append(text);
        Finish();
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

void TJournalWriter::Append(const QByteArray& text) {
    const TIoStatus status =
        FOpened->WriteAt(FSize, std::span(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                          static_cast<std::size_t>(text.size())));
    if (!status.Ok())
        Fail(status.Reason());
    FSize += text.size();
}

void TJournalWriter::Written(std::size_t record, std::size_t field, const QByteArray& bytes) {
    AppendLine(FPending, "W", record, field, bytes);
    FPending += '\n';
}

void TJournalWriter::Finish() {
    if (!FPending.isEmpty()) {
        Append(FPending);
        FPending.clear();
    }
    const TIoStatus status = FOpened->Sync();
    if (!status.Ok())
        Fail(status.Reason());
}
