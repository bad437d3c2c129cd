/*
 * Turns one table value into the text of a tab-separated cell. CellText visits the value's variant
 * and builds a QString, escaping text and writing dates in ISO form. AppendCellText writes blanks,
 * numbers and plain ASCII text straight into a byte string and falls back to CellText, then UTF-8,
 * for everything else. ShortestText handles numbers of at most two decimals itself and leaves
 * every other number to std::to_chars.
 */
#include "TableText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

QString Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r') {
            // A lone CR and a CR LF pair each become one \n, so a Windows line break is not
            // written twice.
            out += QStringLiteral("\\n");
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// ISO 8601 with astronomical year numbering, so that dates before year 1
// (which real tables hold) print as well: 1 BC is year 0000.
QString IsoDate(const QDate& date) {
    // QDate has no year 0, so negative years shift up by one: -1 (1 BC) prints as 0000 and -2 as
    // -0001.
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    QString text = year < 0 ? QStringLiteral("-") : QString();
    text += QStringLiteral("%1-%2-%3")
                .arg(std::abs(year), 4, 10, QLatin1Char('0'))
                .arg(date.month(), 2, 10, QLatin1Char('0'))
                .arg(date.day(), 2, 10, QLatin1Char('0'));
    return text;
}

bool NeedsEscape(char16_t c) {
    return c == u'\\' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The shortest round-trip form of a number, written into `buffer`; returns
// its end.
char* NumberText(char (&buffer)[32], qint64 v) {
    return std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
}
char* NumberText(char (&buffer)[32], double v) {
    return ShortestText(buffer, v);
}

QString IsoTime(const QTime& time) {
    // The milliseconds part appears only when it is nonzero, so 09:30:00.000 prints as 09:30:00.
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

} // namespace

char* ShortestText(char (&buffer)[32], double value) {
    // A number of at most two decimals is n / 100 for a whole n. When n / 100
    // gives the number back, the decimal n / 100 without its trailing zeros
    // is its shortest form: a decimal of fewer digits (at most 15 either way)
    // would be a different double. It is written as std::to_chars writes the
    // shortest form: in fixed notation unless the scientific one is shorter.
    const double magnitude = std::fabs(value);
    const auto hundredths = static_cast<qint64>(std::llround(magnitude * 100));
    // Zero, including negative zero, magnitudes of 1e13 or more (where n would pass 15 digits) and
    // values that are not exactly n / 100 all go to the general algorithm.
    if (value == 0 || magnitude >= 1e13 || static_cast<double>(hundredths) / 100 != magnitude)
        return std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    char digits[24];
    int count =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, hundredths).ptr - digits);
    int decimals = 2;
    // Only the two decimal places are trimmed. For 12.5, n is 1250, so the digits become "125"
    // with one decimal.
    while (decimals > 0 && digits[count - 1] == '0') {
        --count;
        --decimals;
    }
    const int whole = count - decimals; // digits before the point; 0 or less below 1
    int significant = count;
    // The scientific form drops trailing zeros, so 1e12 (digits "1" then twelve zeros) has one
    // significant digit.
    while (significant > 1 && digits[significant - 1] == '0')
        --significant;
    const int exponent = whole - 1;
    // Both lengths leave out the sign, since it is the same either way. For 12.5 the fixed form
    // "12.5" has length 4, while the scientific "1.25e+01" has length 8, so fixed wins. For 1e12,
    // "1e+12" (5) beats 13 digits, so to_chars writes it.
    const int fixed = (whole > 0 ? whole : 1) + (decimals > 0 ? 1 + decimals : 0);
    const int scientific =
        significant + (significant > 1 ? 1 : 0) + 2 + (std::abs(exponent) >= 100 ? 3 : 2);
    if (scientific < fixed)
        return std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    char* to = buffer;
    if (value < 0)
        *to++ = '-';
    if (whole > 0)
        to = std::copy(digits, digits + whole, to);
    else
        *to++ = '0';
    if (decimals > 0) {
        *to++ = '.';
        // Values below 0.1 need zeros after the point: 0.05 has whole -1, so one zero goes before
        // the digit 5.
        to = std::fill_n(to, std::max(-whole, 0), '0');
        to = std::copy(digits + std::max(whole, 0), digits + count, to);
    }
    return to;
}

QString CellText(const TFieldDef& field, const TValue& value) {
    struct TVisitor {
        const TFieldDef& Field;
        QString operator()(std::monostate) const { return {}; }
        QString operator()(bool v) const {
            return v ? QStringLiteral("true") : QStringLiteral("false");
        }
        QString operator()(qint64 v) const {
            char buffer[32];
            return QString::fromLatin1(buffer, NumberText(buffer, v) - buffer);
        }
        QString operator()(double v) const {
            char buffer[32];
            return QString::fromLatin1(buffer, NumberText(buffer, v) - buffer);
        }
        QString operator()(const QString& v) const {
            // Text is copied only when it contains a character that needs an escape; otherwise the
            // same string is returned.
            return std::any_of(v.begin(), v.end(), [](QChar c) { return NeedsEscape(c.unicode()); })
                       ? Escaped(v)
                       : v;
        }
        QString operator()(const QDate& v) const { return IsoDate(v); }
        QString operator()(const QTime& v) const { return IsoTime(v); }
        QString operator()(const QDateTime& v) const {
            return IsoDate(v.date()) + QLatin1Char('T') + IsoTime(v.time());
        }
        QString operator()(const QByteArray& v) const {
            return QStringLiteral("<%1 bytes>").arg(v.size());
        }
    };
    return std::visit(TVisitor{field}, value);
}

void AppendCellText(std::string& out, const TFieldDef& field, const TValue& value) {
    char buffer[32];
    const auto* text = std::get_if<QString>(&value);
    // A blank appends nothing, which leaves the cell empty between its tabs.
    if (std::holds_alternative<std::monostate>(value))
        return;
    if (const auto* whole = std::get_if<qint64>(&value)) {
        out.append(buffer, NumberText(buffer, *whole));
    } else if (const auto* number = std::get_if<double>(&value)) {
        out.append(buffer, NumberText(buffer, *number));
    } else if (text && std::all_of(text->begin(), text->end(), [](QChar c) {
                   return c.unicode() < 0x80 && !NeedsEscape(c.unicode());
               })) {
        std::transform(text->begin(), text->end(), std::back_inserter(out),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
    } else {
        // Booleans, dates, times, bytes and text needing escapes or non-ASCII characters take the
        // slower path through CellText.
        const QByteArray bytes = CellText(field, value).toUtf8();
        out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
}
