/*
 * Runs the query's SQL through the session's SQL engine when the dataset opens, keeps the whole
 * result, and hands its rows out by number. Setting the folder or the text closes the query first,
 * so a result is never kept past a change of the settings that produced it.
 */
#include "db/Query.h"

#include "db/Session.h"
#include "db/format/DBEngineError.h"
#include "db/sql/SqlEngine.h"

TQuery::TQuery() = default;

TQuery::~TQuery() {
    Close();
}

void TQuery::SetDatabaseName(const QString& folder) {
    Close();
    FDatabaseName = folder;
}

// A plain text drops any plan set before. The three-argument overload sets its plan only after
// this returns.
void TQuery::SetSQL(const QStringList& lines) {
    Close();
    FSQL = lines;
    FPlan = nullptr;
}

void TQuery::SetSQL(const QString& text) {
    QString t = text;
    // CRLF becomes LF before splitting, so no line keeps a trailing carriage return. An empty text
    // gives no lines rather than one empty line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    SetSQL(t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n')));
}

void TQuery::SetSQL(const QString& text, const TJoinSum& plan) {
    SetSQL(text);
    FPlan = &plan;
}

void TQuery::DoOpen(std::vector<TFieldDef>& fields) {
    if (FDatabaseName.isEmpty())
        throw EDBEngineError(DBErrorCode::NotFound,
                             QStringLiteral("The query has no database folder"));
    TSqlEngine& engine = Session().SqlEngine();
    const std::filesystem::path folder = FDatabaseName.toStdString();
    // The result is built in full before FResult or `fields` is touched, so an engine error leaves
    // both as they were.
    auto result = std::make_unique<TSqlResult>(FPlan ? engine.Run(folder, SQLText(), *FPlan)
                                                     : engine.Run(folder, SQLText()));
    fields = result->Fields;
    FResult = std::move(result);
}

void TQuery::DoClose() {
    FResult.reset();
}

// 0 while no result is held, as when the query is closed.
int TQuery::SourceRowCount() const {
    return FResult ? static_cast<int>(FResult->Rows.size()) : 0;
}

TValue TQuery::SourceValue(int row, int field) const {
    return FResult->Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)];
}
