#pragma once

#include <QString>

// The program's version information, fixed at build time.
struct TVersionInfo {
    QString ProductName;
    QString FileVersion; // "major.minor.patch"
    QString FileDescription;
    QString LegalCopyright;
    QString Comments;
};

const TVersionInfo& VersionInfo();

// The date and time of the running executable file (its last modification),
// as DateTimeText writes them.
QString ExecutableDateTime();

// "<ProductName>: <FileVersion> (<ExecutableDateTime>)".
QString GetProductInfo();

// The value of one key ("ProductName", "FileVersion", "FileDescription",
// "LegalCopyright", "Comments"; any case), empty for another key.
QString VersionInfoValue(const QString& key);
