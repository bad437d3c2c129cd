#pragma once

#include "db/Query.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TLabelRec;

// The labour sums of the line items on show.
struct TItemsSummary {
    int Rows = 0;
    double Labor1 = 0;
    double Labor2 = 0;
};

// "12 Line items Direct=3.50; Indirect=1.25": the sums with two decimals and
// the user's decimal separator, no thousands separator.
QString ItemsSummaryText(const TItemsSummary& summary, const TLabelRec& labels);

// The line items of the ticked phases of the open project (the query the main
// window's grid shows).
class TLineItems {
public:
    // The fixed text of the line-item query.
    static const QStringList ItemsSQL;

    TLineItems();

    TQuery& qryItems() { return FqryItems; }
    // Points the query at the project folder; closes it.
    void SetProjectPath(const QString& folder);
    void Close() { FqryItems.Close(); }

    // Reopens the query filtered to the phases `exportList` names and sums the
    // two labour quantities (a blank counts as 0), leaving the query on its
    // first row. With no phase the query stays closed and nothing is returned.
    // Raises the engine's error when the query cannot be opened.
    std::optional<TItemsSummary> Refresh(const QStringList& exportList);

private:
    TQuery FqryItems;
};
