/*
 * Runs one SQL text over the tables of a folder and prints the result as tab-separated lines, with
 * a header of field names first; any exception becomes a message on the error stream and a return
 * of 1.
 */
#include "SqlCommand.h"

#include "TableText.h"

#include "db/Query.h"

#include <QStringList>

#include <exception>

namespace {

void Write(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
}

} // namespace

int RunSql(const QString& folder, const QString& text, const QString& filter, std::FILE* out,
           std::FILE* err) {
    try {
        TQuery query;
        query.SetDatabaseName(folder);
        query.SetSQL(text);
        query.SetFilter(filter);
        // The filter is switched on only when one was given, so an empty filter keeps every row.
        query.SetFiltered(!filter.isEmpty());
        query.Open();
        QStringList names;
        for (int i = 0; i < query.FieldCount(); ++i)
            names << query.Fields(i).FieldName();
        // The whole output is built in memory and written once, so an error while reading rows
        // leaves nothing on out, only the message on err.
        QString lines = names.join(QLatin1Char('\t')) + QLatin1Char('\n');
        for (query.First(); !query.Eof(); query.Next()) {
            for (int i = 0; i < query.FieldCount(); ++i) {
                if (i)
                    lines += QLatin1Char('\t');
                lines += CellText(query.Fields(i).Def(), query.Fields(i).Value());
            }
            lines += QLatin1Char('\n');
        }
        Write(out, lines);
        return 0;
    } catch (const std::exception& error) {
        Write(err, QString::fromUtf8(error.what()) + QLatin1Char('\n'));
        return 1;
    }
}
