/*
 * Asks once whether to delete the named inbox files, removes each one after a Yes, warns with the
 * names that could not be removed, and returns the names that were removed.
 */
#include "export/InboxFiles.h"

#include "platform/Prompt.h"

#include <QFile>

QStringList DeleteInboxFiles(const QString& inbox, const QStringList& names, TPrompt& prompt) {
    if (names.isEmpty())
        return {};
    // One name is asked about by itself; several are listed under their count.
    const QString question = names.size() == 1
                                 ? QStringLiteral("Delete ") + names.first() + QLatin1Char('?')
                                 : QStringLiteral("Delete these %1 files?\r\n").arg(names.size()) +
                                       names.join(QStringLiteral("\r\n"));
    // Any answer but Yes deletes nothing and returns an empty list.
    if (prompt.Message(question, TMsgType::Confirmation, TMsgButtons::YesNo) != TMsgAnswer::Yes)
        return {};
    QStringList deleted;
    QStringList failed;
    for (const QString& name : names)
        (QFile::remove(inbox + QLatin1Char('/') + name) ? deleted : failed) << name;
    if (!failed.isEmpty())
        prompt.Message(QStringLiteral("Unable to delete:\r\n") +
                           failed.join(QStringLiteral("\r\n")),
                       TMsgType::Warning, TMsgButtons::Ok);
    return deleted;
}
