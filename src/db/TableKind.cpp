/*
 * Tells a table's kind from the files in its folder, and reads the field list from a dBASE table's
 * header. TableDriverName matches file names in any letter case through HasFile. ReadDbaseFields
 * maps each field descriptor's type letter to TFieldType and numbers the fields from 1.
 */
#include "db/TableKind.h"

#include "db/format/DBEngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The file in `folder` whose name is `base` + `extension` in any letter case.
bool HasFile(const QDir& folder, const QString& base, const QString& extension) {
    const QString wanted = base + extension;
    // The folder is listed anew on each call, so TableDriverName may list it up to four times.
    const QStringList names = folder.entryList(QDir::Files);
    return std::any_of(names.begin(), names.end(), [&wanted](const QString& name) {
        return name.compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

// Unknown type letters become Bytes instead of failing.
TFieldType DbaseFieldType(char type) {
    switch (type) {
    case 'C':
        return TFieldType::Alpha;
    case 'N':
    case 'F':
        return TFieldType::Number;
    case 'D':
        return TFieldType::Date;
    case 'L':
        return TFieldType::Logical;
    case 'M':
        return TFieldType::Memo;
    default:
        return TFieldType::Bytes;
    }
}

} // namespace

QString TableDriverName(const std::filesystem::path& folder, const QString& name) {
    const QDir dir(QString::fromStdString(folder.string()));
    const QFileInfo info(name);
    const QString suffix = info.suffix().toLower();
    // For "Orders.DB" the suffix is "db" and the base "Orders"; a suffix other than db, dbf or txt
    // matches no branch and yields an empty name.
    const QString base = suffix.isEmpty() ? name : info.completeBaseName();
    if ((suffix.isEmpty() || suffix == "db") && HasFile(dir, base, ".db"))
        return QStringLiteral("PARADOX");
    if ((suffix.isEmpty() || suffix == "dbf") && HasFile(dir, base, ".dbf"))
        return QStringLiteral("DBASE");
    // A text table counts only when its .sch file is present too.
    if ((suffix.isEmpty() || suffix == "txt") && HasFile(dir, base, ".txt") &&
        HasFile(dir, base, ".sch"))
        return QStringLiteral("ASCIIDRV");
    // Empty means no known table kind was found.
    return {};
}

std::vector<TFieldDef> ReadDbaseFields(const std::filesystem::path& file) {
    const QString where = QString::fromStdString(file.string());
    QFile in(where);
    if (!in.open(QIODevice::ReadOnly))
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("Table does not exist: %1").arg(where));
    // A 32-byte file header (bytes 8-9: the header's length), then one
    // 32-byte descriptor per field, ended by 0x0D.
    const QByteArray head = in.read(32);
    if (head.size() != 32)
        throw EDBEngineError(DBErrorCode::Corrupt,
                             QStringLiteral("Not a dBASE table: %1").arg(where));
    // Little-endian: bytes 0x61 0x00 give 97, which is 32 header bytes, two 32-byte descriptors
    // and the 0x0D end byte.
    const int headerSize = static_cast<std::uint8_t>(head[8]) | static_cast<std::uint8_t>(head[9])
                                                                    << 8;
    const QByteArray descriptors = in.read(headerSize - 32);
    // At least one byte beyond the 32-byte header is needed for the end byte, and a short read
    // means a truncated file.
    if (headerSize < 33 || descriptors.size() != headerSize - 32)
        throw EDBEngineError(DBErrorCode::Corrupt,
                             QStringLiteral("Not a dBASE table: %1").arg(where));
    std::vector<TFieldDef> fields;
    // The loop stops at the 0x0D end byte or when fewer than 32 bytes remain, so a missing end
    // byte is tolerated.
    for (qsizetype at = 0; at + 32 <= descriptors.size() && descriptors[at] != '\x0D'; at += 32) {
        TFieldDef def;
        const QByteArray rawName = descriptors.mid(at, 11);
        // Names take up to 11 bytes, cut at the first NUL.
        def.Name = QString::fromLatin1(
            rawName.left(rawName.indexOf('\0') < 0 ? 11 : rawName.indexOf('\0')));
        def.Type = DbaseFieldType(descriptors[at + 11]);
        def.Size = static_cast<std::uint8_t>(descriptors[at + 16]);
        // Character fields may be longer than 255: the decimals byte holds the high byte.
        if (descriptors[at + 11] == 'C')
            def.Size |= static_cast<std::uint8_t>(descriptors[at + 17]) << 8;
        def.Number = static_cast<int>(fields.size()) + 1;
        // A descriptor with an empty name means the header is not a dBASE field list.
        if (def.Name.isEmpty())
            throw EDBEngineError(DBErrorCode::Corrupt,
                                 QStringLiteral("Not a dBASE table: %1").arg(where));
        fields.push_back(def);
    }
    return fields;
}
