#pragma once

#include <QString>
#include <QStringList>

class TPrompt;

// Deletes the files `names` of the inbox folder `inbox` after asking "Delete
// <name>?" (one file) or "Delete these <n> files?" with their names; with No
// nothing is deleted. Files that cannot be deleted are named in one warning
// after the others are gone. Returns the names deleted.
QStringList DeleteInboxFiles(const QString& inbox, const QStringList& names, TPrompt& prompt);
