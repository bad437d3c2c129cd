#pragma once

#include <QString>
#include <QStringList>

// Splits SQL text into words, line by line. Blanks and line ends separate words
// and vanish; every word becomes an item with one blank appended and every comma
// the item ", ". Tabs and all other characters belong to the words.
QStringList SqlWords(const QStringList& lines);

// Returns the index of the first item "ORDER " that the item "BY " follows,
// with a-z in either case, or -1 when the words hold no ORDER BY.
int FindOrderBy(const QStringList& words);

// Returns the one-line SQL text that orders `sqlCopy` by `fieldName` first (a-z
// upper-cased, then " ASC" or " DESC"): its old key, that key's direction word
// and one neighbouring comma leave an existing ORDER BY and the remaining keys
// follow the new one; without an ORDER BY one is appended. Accepts any text.
QString QuerySortText(const QStringList& sqlCopy, const QString& fieldName, bool ascending);
