#pragma once

class TPhaseChecklist;
class TPrompt;
class TStatusView;
struct TOpenRec;
struct TProgramState;

// Opening a project without the main window.

// Refills `checklist` from the open project (none when the state's project is not
// open), greys the phases in its MRUPhases and rebuilds its ExportList. Reading the project's
// tables, the long part, shows its progress on `view`: the records read of the table at hand. When
// the tables cannot be read it warns "Table open error @ <ProjectPath>..." and the project counts
// as not open.
void DoPhaseChecklist(TProgramState& state, TPhaseChecklist& checklist, TPrompt& prompt,
                      TStatusView& view);

// Makes the project of `openRec` the open one when it is marked selected:
// the state's project fields, JobNumber and MRUPhases from the project's
// section of Varnel.INI, then DoPhaseChecklist. Otherwise changes nothing.
void OpenChosenProject(TProgramState& state, const TOpenRec& openRec, TPhaseChecklist& checklist,
                       TPrompt& prompt, TStatusView& view);
