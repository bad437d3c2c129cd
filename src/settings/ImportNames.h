#pragma once

#include <QString>

// Checks of what goes into the import files' names and lines. Each returns an
// empty text when the value can be used, else a sentence that says what is
// wrong and why, fit for a message box or a usage error.

// The job number starts every line of the job and tasks files, unquoted, in
// Windows-1252: it must not be empty and must not hold a comma, a double
// quote, a line break or another control character, or a character that code
// page lacks.
QString JobNumberProblem(const QString& jobNumber);

// The base names of the job, sub-jobs and tasks files: each is written as
// <inbox>/<base>.csv, so a base name must not be empty, hold a path separator
// or a control character, or end in ".csv", and no two may name the same file
// (letter case aside, as the inbox may be a share that ignores it).
QString ImportFileNamesProblem(const QString& jobFile, const QString& subJobsFile,
                               const QString& tasksFile);
