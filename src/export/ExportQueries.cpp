/*
 * Holds the SQL texts the export hands the engine and, beside them, TJoinSum plans that rebuild
 * five of those queries from the same joins, columns, grouping and order. Every plan starts from
 * CostLines, which filters cost lines by GrpType and appends the joins to ostr_prd.db and phase.db
 * after the caller's own joins. Move then adds the labour sums and task fields of a move query,
 * and ByPhase adds per-phase sums. Phases and Labor regroup rows of tmpHVN.db, which carry the
 * move queries' column names, by phase or by task.
 */
#include "export/ExportQueries.h"

// The texts are kept exactly as the engine has always been given them, blank
// lines and double blanks included.
namespace ExportQueries {

// One row per phase and product; grouping by P.Link_Prod keeps products with the same description
// apart.
const QString MoveTask = QStringLiteral(R"(SELECT DISTINCT
  SUM(C.Qty) AS Time_Qty, SUM(C.Cost) AS Time_Value,
  P.Link_Prod as ProdID, P.Desct AS Task, P.Export AS ExportName,
  PH.Name AS PhaseName, PH.Desct AS PhaseDesct, PH.Link_Phs AS PhaseID

FROM
  "ostr_cst.db" AS C
  JOIN  "product.db" AS P ON (P.Link_Prod = C.Link_Cost)
  JOIN  "ostr_prd.db" AS T ON (T.Link_OstranePrd = C.Link_OstranePrd)
  JOIN  "phase.db" AS PH ON (T.Link_Phs = PH.Link_Phs)

WHERE
 (C.GrpType = "L")

GROUP BY
PH.Link_Phs, PH.Name, PH.Desct, P.Link_Prod, P.Desct, P.Export

ORDER BY
  PH.Name, P.Desct)");

// One row per phase and category; ProdID is 0, and the product join serves only to reach the
// category.
const QString MoveCat = QStringLiteral(R"(SELECT DISTINCT
  SUM(C.Qty) AS Time_Qty, SUM(C.Cost) AS Time_Value,
  0 as ProdID, K.Name AS Task, K.Export AS ExportName,
  PH.Name AS PhaseName, PH.Desct AS PhaseDesct, PH.Link_Phs AS PhaseID

FROM
  "ostr_cst.db" AS C
  JOIN  "product.db" AS P ON (P.Link_Prod = C.Link_Cost)
  JOIN  "prod_cat.db" AS K ON (P.Link_cat = K.Link_cat)
  JOIN  "ostr_prd.db" AS T ON (T.Link_OstranePrd = C.Link_OstranePrd)
  JOIN  "phase.db" AS PH ON (T.Link_Phs = PH.Link_Phs)

WHERE
 (C.GrpType = "L")

GROUP BY
PH.Link_Phs, PH.Name, PH.Desct, K.Name, K.Export

ORDER BY
  PH.Name, K.Name)");

// One row per phase and library, reached through the product's category.
const QString MoveLib = QStringLiteral(R"(SELECT DISTINCT
  SUM(C.Qty) AS Time_Qty, SUM(C.Cost) AS Time_Value,
  0 as ProdID, L.Name AS Task, L.Export AS ExportName,
  PH.Name AS PhaseName, PH.Desct AS PhaseDesct, PH.Link_Phs AS PhaseID

FROM
  "ostr_cst.db" AS C
  JOIN  "product.db" AS P ON (P.Link_Prod = C.Link_Cost)
  JOIN  "prod_cat.db" AS K ON (P.Link_cat = K.Link_cat)
  JOIN  "prod_lib.db" AS L ON (K.Link_lib = L.Link_lib)
  JOIN  "ostr_prd.db" AS T ON (T.Link_OstranePrd = C.Link_OstranePrd)
  JOIN  "phase.db" AS PH ON (T.Link_Phs = PH.Link_Phs)

WHERE
 (C.GrpType = "L")

GROUP BY
PH.Link_Phs, PH.Name, PH.Desct, L.Name, L.Export

ORDER BY
  PH.Name, L.Name)");

// Material lines ("C") join no product, so they count even when their product row is missing.
const QString MaterialPhase = QStringLiteral(R"(SELECT DISTINCT
  SUM(C.Cost) AS Material_Value,
  PH.Name AS PhaseName, PH.Link_Phs AS PhaseID

FROM
  "ostr_cst.db" AS C
  JOIN  "ostr_prd.db" AS T ON (T.Link_OstranePrd = C.Link_OstranePrd)
  JOIN  "phase.db" AS PH ON (T.Link_Phs = PH.Link_Phs)

WHERE
 (C.GrpType = "C")

GROUP BY
PH.Link_Phs, PH.Name

ORDER BY
  PH.Name)");

// Collapses the task rows to one per phase, summing across tasks.
const QString Phases = QStringLiteral(R"(SELECT DISTINCT
  SUM(Time_Qty) AS Time_Qty, SUM(Time_Value)  AS Time_Value,
  PhaseName, PhaseDesct, PhaseID

FROM
  "tmpHVN.db"

GROUP BY
  PhaseID, PhaseName, PhaseDesct


ORDER BY
  PhaseName)");

// Collapses the rows across phases, so each task gets one total.
const QString Labor = QStringLiteral(R"(SELECT DISTINCT
  SUM(Time_Qty) AS Time_Qty, SUM(Time_Value) AS Time_Value,
  ProdID, Task, ExportName

FROM
  "tmpHVN.db"

GROUP BY
  ProdID, Task, ExportName

ORDER BY
  Task)");

// The inner join to product.db drops labour lines whose product is missing, as the move queries
// do; there is no ORDER BY.
const QString PhaseLabor = QStringLiteral(R"(SELECT
  SUM(C.Qty) AS Time_Qty, SUM(C.Cost) AS Time_Value,
  PH.Name AS PhaseName, PH.Link_Phs AS PhaseID
FROM
  "ostr_cst.db" AS C
  JOIN "product.db" AS P ON (P.Link_Prod = C.Link_Cost)
  JOIN "ostr_prd.db" AS T ON (T.Link_OstranePrd = C.Link_OstranePrd)
  JOIN "phase.db" AS PH ON (T.Link_Phs = PH.Link_Phs)
WHERE
  (C.GrpType = "L")
GROUP BY
  PH.Link_Phs, PH.Name)");

// Every phase, including one without cost lines.
const QString PhaseNames =
    QStringLiteral(R"(SELECT PH.Name AS PhaseName, PH.Link_Phs AS PhaseID FROM "phase.db" AS PH)");

const QString LaborPhase = QStringLiteral(R"(SELECT * FROM "tmpHVN.db")");

namespace {

using TKind = TJoinSum::TKind;

// The cost lines of one group type and the tables every move query joins
// them to, before the further joins of `joins`.
TJoinSum CostLines(const char* groupType, std::vector<TJoinSum::TJoin> joins) {
    // Appended last so the product, category and library joins come first, as in the texts; the
    // phase join needs T and so must follow it.
    joins.push_back({"ostr_prd.db", "T", "Link_OstranePrd", {"C", "Link_OstranePrd"}});
    joins.push_back({"phase.db", "PH", "Link_Phs", {"T", "Link_Phs"}});
    return {"ostr_cst.db", "C", {"C", "GrpType"}, groupType, std::move(joins), {}, {}, {}};
}

// Chained C → P → K → L: each join matches its key field to a field of the alias before it.
const TJoinSum::TJoin Product = {"product.db", "P", "Link_Prod", {"C", "Link_Cost"}};
const TJoinSum::TJoin Category = {"prod_cat.db", "K", "Link_cat", {"P", "Link_cat"}};
const TJoinSum::TJoin Library = {"prod_lib.db", "L", "Link_lib", {"K", "Link_lib"}};

// A move query's plan: labour summed per phase and the task fields `task`
// (ProdID, Task, ExportName), grouped by the phase and `group`, ordered by the
// phase name and the task name `name`.
TJoinSum Move(std::vector<TJoinSum::TJoin> joins, std::vector<TJoinSum::TColumn> task,
              std::vector<TJoinSum::TRef> group) {
    // task needs at least two columns, and the second must be the task name; for MoveCatPlan it is
    // K.Name, giving ORDER BY PH.Name, K.Name.
    const TJoinSum::TRef name = task[1].Ref;
    TJoinSum plan = CostLines("L", std::move(joins));
    plan.Columns = {{TKind::Sum, {"C", "Qty"}, "Time_Qty"},
                    {TKind::Sum, {"C", "Cost"}, "Time_Value"}};
    plan.Columns.insert(plan.Columns.end(), task.begin(), task.end());
    plan.Columns.push_back({TKind::Field, {"PH", "Name"}, "PhaseName"});
    plan.Columns.push_back({TKind::Field, {"PH", "Desct"}, "PhaseDesct"});
    plan.Columns.push_back({TKind::Field, {"PH", "Link_Phs"}, "PhaseID"});
    // Phase fields first, then the task fields of `group`; a Zero column such as ProdID is never
    // grouped.
    plan.GroupBy = {{"PH", "Link_Phs"}, {"PH", "Name"}, {"PH", "Desct"}};
    plan.GroupBy.insert(plan.GroupBy.end(), group.begin(), group.end());
    plan.OrderBy = {{"PH", "Name"}, name};
    return plan;
}

// Per-phase sums without the description and without an order; a caller that wants one sets
// OrderBy itself.
TJoinSum ByPhase(const char* groupType, std::vector<TJoinSum::TJoin> joins,
                 std::vector<TJoinSum::TColumn> sums) {
    TJoinSum plan = CostLines(groupType, std::move(joins));
    plan.Columns = std::move(sums);
    plan.Columns.push_back({TKind::Field, {"PH", "Name"}, "PhaseName"});
    plan.Columns.push_back({TKind::Field, {"PH", "Link_Phs"}, "PhaseID"});
    plan.GroupBy = {{"PH", "Link_Phs"}, {"PH", "Name"}};
    return plan;
}

} // namespace

// Mirrors MoveLib: grouped by phase, L.Name and L.Export.
const TJoinSum MoveLibPlan = Move({Product, Category, Library},
                                  {{TKind::Zero, {}, "ProdID"},
                                   {TKind::Field, {"L", "Name"}, "Task"},
                                   {TKind::Field, {"L", "Export"}, "ExportName"}},
                                  {{"L", "Name"}, {"L", "Export"}});
const TJoinSum MoveCatPlan = Move({Product, Category},
                                  {{TKind::Zero, {}, "ProdID"},
                                   {TKind::Field, {"K", "Name"}, "Task"},
                                   {TKind::Field, {"K", "Export"}, "ExportName"}},
                                  {{"K", "Name"}, {"K", "Export"}});
const TJoinSum MoveTaskPlan = Move({Product},
                                   {{TKind::Field, {"P", "Link_Prod"}, "ProdID"},
                                    {TKind::Field, {"P", "Desct"}, "Task"},
                                    {TKind::Field, {"P", "Export"}, "ExportName"}},
                                   {{"P", "Link_Prod"}, {"P", "Desct"}, {"P", "Export"}});
// Built in a lambda because ByPhase sets no order and MaterialPhase orders by PH.Name.
const TJoinSum MaterialPhasePlan = [] {
    TJoinSum plan = ByPhase("C", {}, {{TKind::Sum, {"C", "Cost"}, "Material_Value"}});
    plan.OrderBy = {{"PH", "Name"}};
    return plan;
}();
// Mirrors PhaseLabor: the product join is kept and no order is set.
const TJoinSum PhaseLaborPlan =
    ByPhase("L", {Product},
            {{TKind::Sum, {"C", "Qty"}, "Time_Qty"}, {TKind::Sum, {"C", "Cost"}, "Time_Value"}});

} // namespace ExportQueries
