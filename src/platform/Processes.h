#pragma once

#include <QString>

// The number of running processes whose executable file name, without folder
// and compared without regard to case, is `exeFileName`. Processes whose
// executable cannot be read (other users') are not counted.
int CountProcessesNamed(const QString& exeFileName);

// CountProcessesNamed for this program's own executable file name; at least 1.
int InstanceCount();

// Makes a write past the process's file-size limit (`ulimit -f`) fail with
// EFBIG, so that the program reports it as it reports a full disk, instead
// of being ended by SIGXFSZ with its files half written.
void ReportFileSizeLimitAsError();
