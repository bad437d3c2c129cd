/*
 * Builds and keeps a project's phase check list. Fill runs a fixed grouped query over the phase
 * and line-item tables and stores one unticked item per phase. The remaining methods move items
 * among the Unticked, Grey and Ticked states. MarkDonePhases and SaveDonePhases identify phases by
 * their Link_Phs in decimal text, the same form that RebuildExportList returns and that
 * PhaseFilterText joins into a filter.
 */
#include "estimating/PhaseChecklist.h"

#include "db/Query.h"

// For ids {"12","15"} the loop yields "(PhaseID=12) OR (PhaseID=15)"; the separator is added only
// once the text is no longer empty.
QString PhaseFilterText(const QStringList& ids) {
    QString text;
    for (const QString& id : ids) {
        if (!text.isEmpty())
            text += QStringLiteral(" OR ");
        text += QStringLiteral("(PhaseID=") + id + QLatin1Char(')');
    }
    return text;
}

// The join keeps only phases that have line items, giving one row per phase. ItemCount sums
// quantities and LineCount counts lines; only LineCount reaches the item text.
const QStringList TPhaseChecklist::ChecklistSQL = {
    QStringLiteral("SELECT"),
    QStringLiteral("  PH.Name, PH.Desct, PH.Link_Phs, SUM(T.Qty) As ItemCount, COUNT(T.Qty) As "
                   "LineCount"),
    QStringLiteral("FROM"),
    QStringLiteral("  \"phase.db\" AS PH, \"Ostr_prd.db\" AS T"),
    QStringLiteral("WHERE"),
    QStringLiteral("   PH.Link_Phs=T.Link_Phs"),
    QStringLiteral("GROUP BY"),
    QStringLiteral("   PH.Name, PH.Desct, PH.Link_Phs"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("  PH.Name"),
};

QString TPhaseChecklist::ItemText(const QString& name, const std::optional<QString>& desct,
                                  qint64 lineCount) {
    QString text = name;
    if (desct)
        text += QStringLiteral(" - ") + *desct;
    return text + QStringLiteral(" (") + QString::number(lineCount) + QStringLiteral(") lines");
}

void TPhaseChecklist::Fill(const QString& projectPath) {
    FItems.clear();
    TQuery qryChecklist;
    qryChecklist.SetDatabaseName(projectPath);
    qryChecklist.SetSQL(ChecklistSQL);
    qryChecklist.Open();
    TField& name = qryChecklist.FieldByName(QStringLiteral("Name"));
    // Desct is looked up with FindField rather than FieldByName, so a result without that column
    // yields a null pointer, and items without a description, instead of an error.
    TField* desct = qryChecklist.FindField(QStringLiteral("Desct"));
    TField& id = qryChecklist.FieldByName(QStringLiteral("Link_Phs"));
    TField& lineCount = qryChecklist.FieldByName(QStringLiteral("LineCount"));
    for (qryChecklist.First(); !qryChecklist.Eof(); qryChecklist.Next()) {
        std::optional<QString> description;
        if (desct)
            description = desct->AsString();
        FItems.push_back({name.AsString(),
                          ItemText(name.AsString(), description, lineCount.AsInteger()),
                          id.AsInteger(),
                          TPhaseState::Unticked,
                          {}});
    }
    qryChecklist.Close();
}

void TPhaseChecklist::MarkDonePhases(const QStringList& donePhases) {
    for (TPhaseItem& item : FItems) {
        // Ids are compared as decimal text, so an entry "012" would not match phase 12.
        if (donePhases.contains(QString::number(item.PhaseId)))
            item.State = TPhaseState::Grey;
    }
}

QStringList TPhaseChecklist::RebuildExportList() const {
    QStringList ids;
    for (const TPhaseItem& item : FItems) {
        if (item.State == TPhaseState::Ticked)
            ids.append(QString::number(item.PhaseId));
    }
    return ids;
}

// Unticked items are skipped. Ticked items lose their ChangedSince note, and both ticked and grey
// items end grey, so a second call returns the same ids.
QStringList TPhaseChecklist::SaveDonePhases() {
    QStringList ids;
    for (TPhaseItem& item : FItems) {
        if (item.State == TPhaseState::Unticked)
            continue;
        ids.append(QString::number(item.PhaseId));
        if (item.State == TPhaseState::Ticked)
            item.ChangedSince.clear();
        item.State = TPhaseState::Grey;
    }
    return ids;
}

void TPhaseChecklist::SelectAll() {
    for (TPhaseItem& item : FItems)
        item.State = TPhaseState::Ticked;
}

// Because SelectAll turns grey items ticked, SelectAll followed by ClearAll leaves the formerly
// grey items unticked.
void TPhaseChecklist::ClearAll() {
    for (TPhaseItem& item : FItems) {
        if (item.State == TPhaseState::Ticked)
            item.State = TPhaseState::Unticked;
    }
}
