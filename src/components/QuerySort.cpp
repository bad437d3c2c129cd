#include "components/QuerySort.h"

#include <algorithm>
#include <array>

namespace {

// Only a-z are folded: any other letter keeps its case in the new key and
// never equals a letter of another case.
QChar UpperAz(QChar c) {
    return c >= u'a' && c <= u'z' ? QChar(static_cast<char16_t>(c.unicode() - u'a' + u'A')) : c;
}

QString UpperAz(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        c = UpperAz(c);
    }
    return result;
}

bool SameAz(const QString& a, const QString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
               return UpperAz(x) == UpperAz(y);
           });
}

bool IsDirection(const QString& item) {
    static const std::array<QString, 4> directions = {
        QStringLiteral("ASC "), QStringLiteral("DESC "), QStringLiteral("ASCENDING "),
        QStringLiteral("DESCENDING ")};
    return std::any_of(directions.begin(), directions.end(),
                       [&item](const QString& d) { return SameAz(item, d); });
}

// Deletes the key `column` (written "C " or, as the statement's last word,
// "C; ") from the key list that starts at `first`, with its direction word and
// one comma, and returns the number of other keys seen. The scan stops at the
// first item that cannot continue a key list, so later clauses are left alone.
int RemoveColumnKey(QStringList& words, qsizetype first, const QString& column) {
    enum class TExpect { Name, Direction, Comma };
    const QString name = column + QLatin1Char(' ');
    const QString lastName = column + QStringLiteral("; ");
    const QString comma = QStringLiteral(", ");
    TExpect expect = TExpect::Name;
    bool removed = false;
    bool commaDeleted = false;
    int keys = 0;
    qsizetype i = first;

    // A removed key takes the comma after it unless it already took the one
    // before it. In that case the comma stays where it is and is read once more
    // as a name, which counts it as a key and moves past it.
    const auto passComma = [&] {
        if (!removed) {
            ++i;
        } else if (!commaDeleted) {
            words.removeAt(i);
            removed = false;
        }
    };

    while (i < words.size()) {
        const QString item = words[i];
        switch (expect) {
        case TExpect::Name:
            if (SameAz(item, name) || SameAz(item, lastName)) {
                if (i != first) {
                    words.removeAt(i - 1);
                    --i;
                    commaDeleted = true;
                }
                words.removeAt(i);
                removed = true;
            } else {
                ++keys;
                ++i;
            }
            expect = TExpect::Direction;
            break;
        case TExpect::Direction:
            if (IsDirection(item)) {
                if (removed) {
                    words.removeAt(i);
                } else {
                    ++i;
                }
                expect = TExpect::Comma;
            } else if (item == comma) {
                passComma();
                expect = TExpect::Name;
            } else {
                return keys;
            }
            break;
        case TExpect::Comma:
            if (item != comma) {
                return keys;
            }
            passComma();
            expect = TExpect::Name;
            break;
        }
    }
    return keys;
}

} // namespace

QStringList SqlWords(const QStringList& lines) {
    QStringList words;
    for (const QString& line : lines) {
        QString word;
        const auto endWord = [&] {
            if (!word.isEmpty()) {
                words << word + QLatin1Char(' ');
                word.clear();
            }
        };
        for (const QChar c : line) {
            if (c == u' ') {
                endWord();
            } else if (c == u',') {
                endWord();
                words << QStringLiteral(", ");
            } else {
                word += c;
            }
        }
        endWord();
    }
    return words;
}

int FindOrderBy(const QStringList& words) {
    const QString order = QStringLiteral("ORDER ");
    const QString by = QStringLiteral("BY ");
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (SameAz(words[i], order) && SameAz(words[i + 1], by)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString QuerySortText(const QStringList& sqlCopy, const QString& fieldName, bool ascending) {
    const QString column = UpperAz(fieldName);
    const QString key = column + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    QStringList words = SqlWords(sqlCopy);
    const int orderBy = FindOrderBy(words);
    if (orderBy >= 0) {
        // The new key goes right after "BY " so that the earlier keys become
        // secondary ones; the key removal never deletes anything before it.
        const qsizetype first = orderBy + 2;
        const bool otherKeys = RemoveColumnKey(words, first, column) > 0;
        words.insert(first, key + (otherKeys ? QStringLiteral(", ") : QStringLiteral(" ")));
    } else {
        words << QStringLiteral("ORDER BY ") << key;
    }
    return words.join(QString());
}
