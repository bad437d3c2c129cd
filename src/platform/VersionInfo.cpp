/*
 * Serves the build-time version strings from one shared TVersionInfo record, looks up single
 * fields by key name, and joins the product name, the version and the executable's modification
 * time into one line. VersionInfoValue and GetProductInfo both read through VersionInfo().
 */
#include "platform/VersionInfo.h"

#include "VersionInfoValues.h"
#include "platform/DebugLog.h"

#include <QCoreApplication>
#include <QFileInfo>

const TVersionInfo& VersionInfo() {
    // Function-local static: it is built on the first call, and every later call returns the same
    // object.
    static const TVersionInfo info{
        QStringLiteral(VARNEL_VI_PRODUCT_NAME), QStringLiteral(VARNEL_VI_FILE_VERSION),
        QStringLiteral(VARNEL_VI_FILE_DESCRIPTION), QStringLiteral(VARNEL_VI_LEGAL_COPYRIGHT),
        QStringLiteral(VARNEL_VI_COMMENTS)};
    return info;
}

QString VersionInfoValue(const QString& key) {
    const TVersionInfo& info = VersionInfo();
    const std::pair<const char*, const QString*> values[] = {
        {"ProductName", &info.ProductName},
        {"FileVersion", &info.FileVersion},
        {"FileDescription", &info.FileDescription},
        {"LegalCopyright", &info.LegalCopyright},
        {"Comments", &info.Comments}};
    // A linear, case-insensitive scan, so "productname" matches too. An unknown key falls through
    // to the empty return.
    for (const auto& [name, value] : values)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return *value;
    return QString();
}

QString ExecutableDateTime() {
    return DateTimeText(QFileInfo(QCoreApplication::applicationFilePath()).lastModified());
}

QString GetProductInfo() {
    return VersionInfo().ProductName + QStringLiteral(": ") + VersionInfo().FileVersion +
           QStringLiteral(" (") + ExecutableDateTime() + QLatin1Char(')');
}
