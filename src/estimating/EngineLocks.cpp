/*
 * Checks for the estimating engine's lock files next to a table and, when any exist, asks the user
 * before writing. EngineLocks reads the folder's files in name order and keeps those whose names
 * match one of three lock names in any case. MayWriteDespiteEngineLocks calls it and shows a
 * prompt only when at least one lock is found.
 */
#include "estimating/EngineLocks.h"

#include "platform/Prompt.h"

#include <QDir>
#include <QFileInfo>

std::vector<TEngineLock> EngineLocks(const QString& tableFile) {
    const QFileInfo table(tableFile);
    // The third name follows the table: for "C:/Proj/ostr_prd.db", completeBaseName gives
    // "ostr_prd", so "ostr_prd.LCK" is sought.
    const QStringList wanted = {QStringLiteral("PDOXUSRS.LCK"), QStringLiteral("PARADOX.LCK"),
                                table.completeBaseName() + QStringLiteral(".LCK")};
    std::vector<TEngineLock> locks;
    // The file names of another system may be spelled in any letter case.
    for (const QFileInfo& file : QDir(table.absolutePath()).entryInfoList(QDir::Files, QDir::Name))
        if (wanted.contains(file.fileName(), Qt::CaseInsensitive))
            locks.push_back({file.fileName(), file.lastModified()});
    return locks;
}

bool MayWriteDespiteEngineLocks(TPrompt& prompt, const QString& tableFile) {
    const std::vector<TEngineLock> locks = EngineLocks(tableFile);
    if (locks.empty())
        return true;
    QString names;
    for (const TEngineLock& lock : locks)
        names += QStringLiteral("\r\n    %1, last changed %2")
                     .arg(lock.Name, lock.Modified.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    // Only an explicit Yes allows the write; No, which is the default button, or any other answer
    // refuses it.
    return prompt.Message(
               QStringLiteral("Ostrane may have this project open: its lock files are in %1:%2"
                              "\r\n\r\nWriting into %3 while Ostrane has the project open can "
                              "lose the changes Ostrane makes. Write all the same?")
                   .arg(QDir::toNativeSeparators(QFileInfo(tableFile).absolutePath()), names,
                        QFileInfo(tableFile).fileName()),
               TMsgType::Warning, TMsgButtons::YesNoDefaultNo) == TMsgAnswer::Yes;
}
