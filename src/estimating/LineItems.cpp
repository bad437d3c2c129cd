/*
 * Runs the fixed line-item query over a project folder's tables and totals its two labour columns
 * for the ticked phases. SetProjectPath closes the query and points it at a folder. Refresh then
 * reopens it with a phase filter, sums the columns by position and returns to the first row.
 * ItemsSummaryText formats those sums with the user's two labour labels.
 */
#include "estimating/LineItems.h"

#include "estimating/PhaseChecklist.h"
#include "settings/OstraneRec.h"

#include <QLocale>

const QStringList TLineItems::ItemsSQL = {
    QStringLiteral("SELECT DISTINCT d2.Name AS PHASE, d3.Name AS LOCATION, d1.Qty AS Quantity, "
                   "d4.Desct AS Product,  d5.Name AS UOM, d1.LabQty1, d1.LabQty2,"),
    QStringLiteral(" d1.Link_OstranePrd AS OstraneID, d1.Link_Phs as PhaseID"),
    QStringLiteral("FROM \"ostr_prd.db\" d1, \"phase.db\" d2, \"Location.db\" d3, "
                   "\"product.db\" d4, \"uom.db\" d5"),
    QStringLiteral("WHERE"),
    QStringLiteral("  (d1.Link_Phs = d2.Link_PHS)"),
    QStringLiteral(" AND (d1.Link_loc = d3.Link_loc)"),
    QStringLiteral(" AND (d1.Link_prod = d4.Link_prod)"),
    QStringLiteral(" AND (d4.Link_Uom = d5.Link_UOM)"),
    QStringLiteral("ORDER BY d2.Name, d3.Name, d1.Link_OstranePrd"),
};

QString ItemsSummaryText(const TItemsSummary& summary, const TLabelRec& labels) {
    QLocale locale = QLocale::system();
    // With group separators turned off, 1234.5 prints as "1234.50" and not "1,234.50", while the
    // system locale still chooses the decimal sign.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return QString::number(summary.Rows) + QStringLiteral(" Line items ") + labels.Labor1 +
           QLatin1Char('=') + locale.toString(summary.Labor1, 'f', 2) + QStringLiteral("; ") +
           labels.Labor2 + QLatin1Char('=') + locale.toString(summary.Labor2, 'f', 2);
}

TLineItems::TLineItems() {
    FqryItems.SetSQL(ItemsSQL);
}

void TLineItems::SetProjectPath(const QString& folder) {
    FqryItems.Close();
    FqryItems.SetDatabaseName(folder);
}

std::optional<TItemsSummary> TLineItems::Refresh(const QStringList& exportList) {
    FqryItems.Close();
    FqryItems.SetFiltered(true);
    const QString filter = PhaseFilterText(exportList);
    FqryItems.SetFilter(filter);
    // With no phase ticked the filter text is empty, and the method returns before Open, so the
    // query stays closed.
    if (filter.isEmpty())
        return std::nullopt;
    FqryItems.Open();
    TItemsSummary summary;
    summary.Rows = FqryItems.RecordCount();
    // The -1 turns FieldNo into the column index that ValueAt takes.
    const int labQty1 = FqryItems.FieldByName(QStringLiteral("LabQty1")).FieldNo() - 1;
    const int labQty2 = FqryItems.FieldByName(QStringLiteral("LabQty2")).FieldNo() - 1;
    // Positional reads: the grid's current record does not wander.
    const auto number = [](const TValue& value) {
        if (const auto* d = std::get_if<double>(&value))
            return *d;
        if (const auto* i = std::get_if<qint64>(&value))
            return static_cast<double>(*i);
        return 0.0;
    };
    for (int row = 0; row < summary.Rows; ++row) {
        summary.Labor1 += number(FqryItems.ValueAt(row, labQty1));
        summary.Labor2 += number(FqryItems.ValueAt(row, labQty2));
    }
    // After the positional sums, the grid is left on the first row.
    FqryItems.First();
    return summary;
}
