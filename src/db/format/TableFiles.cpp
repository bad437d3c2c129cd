/*
 * Finds the files that make up a table on disk through a TFileEnv, matching names without regard
 * to case. Each query lists the table's folder with FileNames, keeps the entries whose base name
 * equals the table's (SameBase), then filters them by suffix: one given suffix for Companion, the
 * CompanionExtension set for All, and the X index pattern for SecondaryIndexes. FindTableFile
 * turns a table name into its file, and DeleteParadoxTable removes every file All returns. A
 * missing folder reads as empty, and any other listing failure throws EDBEngineError.
 */
#include "TableFiles.h"

#include "DBEngineError.h"
#include "ParadoxTable.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The suffixes, without the dot, counted as files of a table, in any case. The regex is built once
// on the first call and shared by later calls. "xA3" and "XG0" match, while "x1" and "xg12" do
// not.
const QRegularExpression& CompanionExtension() {
    static const QRegularExpression re(
        QStringLiteral("^(db|px|mb|val|tv|fam|x[0-9a-f]{2}|y[0-9a-f]{2}|xg[0-9a-f]|yg[0-9a-f])$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A file name split at its last dot, as "name" and "db" of "name.db".
struct TNameParts {
    QString Base;
    QString Suffix;
};

// Splits at the last dot, so "a.b.db" gives base "a.b" and suffix "db". A name without a dot is
// all base with an empty suffix, and ".db" gives an empty base.
TNameParts SplitName(const std::string& name) {
    const QString text = QString::fromStdString(name);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {text, QString()};
    return {text.left(dot), text.mid(dot + 1)};
}

// The names of the files in `folder`; none when the folder does not exist.
std::vector<std::string> FileNames(const std::filesystem::path& folder, TFileEnv& env) {
    std::vector<std::string> names;
    const TIoStatus listed = env.List(folder, names);
    // A missing folder counts as empty, so lookups in it return nothing instead of failing.
    if (listed.Error() == TIoError::NotFound)
        return {};
    if (!listed.Ok())
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: cannot list the folder: %2")
                                 .arg(TableFiles::Display(folder), listed.Reason()));
    return names;
}

// Files in the table's folder whose base name is the table's, any case, with
// the suffix of each.
std::vector<std::pair<std::filesystem::path, QString>> SameBase(const std::filesystem::path& table,
                                                                TFileEnv& env) {
    const std::filesystem::path folder = table.parent_path();
    // Only the base of the table's own name is compared, so its suffix does not matter: "T.db" and
    // "T.px" select the same files.
    const QString base = SplitName(table.filename().string()).Base;
    std::vector<std::pair<std::filesystem::path, QString>> result;
    for (const std::string& name : FileNames(folder, env)) {
        TNameParts parts = SplitName(name);
        // A file with no dot whose whole name equals the base is kept with an empty suffix, which
        // neither regex here accepts.
        if (parts.Base.compare(base, Qt::CaseInsensitive) == 0)
            result.emplace_back(folder / name, std::move(parts.Suffix));
    }
    return result;
}

} // namespace

namespace TableFiles {

QString Display(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::optional<std::filesystem::path> Companion(const std::filesystem::path& table,
                                               const QString& extension, TFileEnv& env) {
    // The first match in listing order wins. When two files differ only by case, the env's listing
    // order decides which one is returned.
    for (const auto& [file, suffix] : SameBase(table, env)) {
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
            return file;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> All(const std::filesystem::path& table, TFileEnv& env) {
    std::vector<std::filesystem::path> files;
    for (const auto& [file, suffix] : SameBase(table, env)) {
        if (CompanionExtension().match(suffix).hasMatch())
            files.push_back(file);
    }
    return files;
}

std::vector<std::filesystem::path> SecondaryIndexes(const std::filesystem::path& table,
                                                    TFileEnv& env) {
    // Only the X forms match, so .Ynn, .YGn and the other companions are left out. "X01" and "xg0"
    // match.
    static const QRegularExpression re(QStringLiteral("^x(g[0-9a-f]|[0-9a-f]{2})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    std::vector<std::filesystem::path> files;
    for (const auto& [file, suffix] : SameBase(table, env)) {
        if (re.match(suffix).hasMatch())
            files.push_back(file);
    }
    return files;
}

} // namespace TableFiles

std::optional<std::filesystem::path> FindTableFile(const std::filesystem::path& folder,
                                                   const QString& name, TFileEnv& env) {
    QString wanted = name;
    // A name that already has a suffix is looked for as given, so "orders.px" stays as it is,
    // while "orders" becomes "orders.db".
    if (QFileInfo(name).suffix().isEmpty())
        wanted += QStringLiteral(".db");
    const std::filesystem::path exact = folder / wanted.toStdString();
    // The exact spelling is tried first without listing the folder. The folder is listed and
    // compared case-insensitively only when that spelling is not a file.
    if (env.IsFile(exact))
        return exact;
    for (const std::string& entry : FileNames(folder, env)) {
        if (QString::fromStdString(entry).compare(wanted, Qt::CaseInsensitive) == 0)
            return folder / entry;
    }
    return std::nullopt;
}

void DeleteParadoxTable(const std::filesystem::path& file, TFileEnv& env) {
    std::filesystem::path table = file;
    // A path with another extension, such as .px, still removes the whole set, because All matches
    // by base name only.
    if (!table.has_extension())
        table += ".db";
    for (const std::filesystem::path& part : TableFiles::All(table, env)) {
        const TIoStatus removed = env.Remove(part);
        // A file that is already gone is not an error, so deleting twice succeeds. Any other
        // failure throws, leaving the files not yet reached in place and the ones already removed
        // gone.
        if (!removed.Ok() && removed.Error() != TIoError::NotFound)
            throw EDBEngineError(DBErrorCode::General,
                                 QStringLiteral("%1: cannot delete: %2")
                                     .arg(TableFiles::Display(part), removed.Reason()));
    }
}
