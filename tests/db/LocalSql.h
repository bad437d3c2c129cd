#pragma once

#include "estimating/LineItems.h"
#include "estimating/OpenProject.h"
#include "estimating/PhaseChecklist.h"
#include "estimating/Preferences.h"
#include "export/ExportQueries.h"

// The SQL texts that the program runs: its own, so that these tests follow
// every change to them.
namespace LocalSql {

// As one text; joined when called, as the program's lists are made at start-up.
inline QString Checklist() {
    return TPhaseChecklist::ChecklistSQL.join(QLatin1Char('\n'));
}
inline QString Items() {
    return TLineItems::ItemsSQL.join(QLatin1Char('\n'));
}
inline const QString& TasksByLibrary = TPreferences::TaskSQL[0];
inline const QString& TasksByCategory = TPreferences::TaskSQL[1];
inline const QString& TasksByLabourTask = TPreferences::TaskSQL[2];
inline const QString& Projects = TOpenProject::ProjectsSQL;

using ExportQueries::Labor;
using ExportQueries::LaborPhase;
using ExportQueries::MaterialPhase;
using ExportQueries::MoveCat;
using ExportQueries::MoveLib;
using ExportQueries::MoveTask;
using ExportQueries::Phases;

} // namespace LocalSql
