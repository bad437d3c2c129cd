/*
 * Small file helpers: wildcard deletion in one folder, a case-insensitive lookup of a subfolder,
 * and a Yes/No text.
 */
#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void DeleteFiles(const QString& mask) {
    const QFileInfo maskInfo(mask);
    QString pattern = maskInfo.fileName();
    // As a wildcard, "*.*" needs a dot in the name, so "README" would be missed; "*" matches it
    // too.
    if (pattern == u"*.*")
        pattern = QStringLiteral("*");
    const QDir folder(maskInfo.path());
    for (const QFileInfo& file : folder.entryInfoList({pattern}, QDir::Files | QDir::NoSymLinks))
        QFile::remove(file.filePath());
}

QString SubFolder(const QString& parent, const QString& name) {
    // Joined as text, so that a parent such as "folder/.." keeps its form.
    const QString spelled = parent + u'/' + name;
    if (QFileInfo(spelled).isDir())
        return spelled;
    QString found;
    const QStringList entries =
        QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A second case-insensitive match makes the name ambiguous. For example, "Data" and "DATA"
        // for "data" give the spelled path.
        if (!found.isEmpty())
            return spelled;
        found = entry;
    }
    return found.isEmpty() ? spelled : parent + u'/' + found;
}

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}
