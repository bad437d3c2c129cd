#include "TableModes.h"

#include "TableText.h"

#include "db/Session.h"
#include "db/format/CodePage.h"
#include "db/format/ParadoxTable.h"

#include <algorithm>
#include <array>
#include <exception>

namespace {

void Write(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
}

// Every error ends the mode with its message: an engine error names the
// file, and no other error may end the program by abort either.
int Failed(std::FILE* err, const std::exception& error) {
    Write(err, QString::fromUtf8(error.what()) + QLatin1Char('\n'));
    return 1;
}

// Whether the printable ASCII bytes (space to tilde) stand for themselves in
// the code page. Qt's converters from ICU agree with ASCII there for every
// code page a table may declare, but others do not all: iconv's IBM864 reads
// the percent sign as the Arabic one.
bool PrintableAsciiIsAscii(int codePage, const QString& where) {
    std::array<std::uint8_t, 0x7F - 0x20> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x20 + i);
    const QString text = TCodePage(codePage, where).Decode(bytes);
    return text == QLatin1String(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
}

// Appends a text field's bytes as they are, where they are printable ASCII
// without a backslash, the text of most fields; false where the cell needs
// decoding or escapes.
bool AppendAsciiText(std::string& out, std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (!std::all_of(bytes.begin(), end,
                     [](std::uint8_t b) { return b >= 0x20 && b < 0x7F && b != '\\'; }))
        return false;
    out.append(bytes.begin(), end);
    return true;
}

} // namespace

int DumpTable(const QString& file, std::FILE* out, std::FILE* err) {
    // The text goes out in large writes; a line is not a string of its own.
    // What was read before a damaged block is written all the same.
    constexpr std::size_t Chunk = 1 << 16;
    std::string text;
    const auto flush = [&] {
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    };
    try {
        text.reserve(2 * Chunk);
        const auto table = TParadoxTable::Open(file.toStdString(), 1252, Session().FileEnv());
        const auto& fields = table->Fields();
        const bool ascii = PrintableAsciiIsAscii(table->CodePage(), file);
        QStringList names;
        for (const TFieldDef& field : fields)
            names << field.Name;
        Write(out, names.join(QLatin1Char('\t')) + QLatin1Char('\n'));
        table->ForEachRecord([&](const TRecordView& record) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    text += '\t';
                const int field = static_cast<int>(i);
                if (!(ascii && fields[i].Type == TFieldType::Alpha &&
                      AppendAsciiText(text, record.FieldBytes(field))))
                    AppendCellText(text, fields[i], record.Value(field));
            }
            text += '\n';
            if (text.size() >= Chunk)
                flush();
            return true;
        });
        flush();
        return 0;
    } catch (const std::exception& error) {
        flush();
        std::fflush(out);
        return Failed(err, error);
    }
}

int PrintSchema(const QString& file, std::FILE* out, std::FILE* err) {
    try {
        const auto table = TParadoxTable::Open(file.toStdString(), 1252, Session().FileEnv());
        QString text = QStringLiteral("Version\t%1\nCode page\t%2\nRecords\t%3\nKey fields\t%4\n")
                           .arg(table->FileVersion())
                           .arg(table->CodePage())
                           .arg(table->RecordCount())
                           .arg(table->KeyFieldCount());
        for (const TFieldDef& field : table->Fields()) {
            text += QStringLiteral("%1\t%2\t%3")
                        .arg(field.Name, QString(QLatin1Char(FieldTypeLetter(field.Type))))
                        .arg(field.Size);
            if (field.Type == TFieldType::BCD)
                text += QStringLiteral("\t%1").arg(field.Decimals);
            text += QLatin1Char('\n');
        }
        Write(out, text);
        return 0;
    } catch (const std::exception& error) {
        return Failed(err, error);
    }
}
