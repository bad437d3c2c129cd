#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

class TPrompt;

// A lock file of the estimating system's own engine, which it keeps in a
// folder while it has the folder's tables open.
struct TEngineLock {
    QString Name; // as the folder spells it
    QDateTime Modified;
};

// The engine's lock files in the folder of `tableFile`: PDOXUSRS.LCK and
// PARADOX.LCK of the folder and <table>.LCK of the table, in any letter case.
std::vector<TEngineLock> EngineLocks(const QString& tableFile);

// Before a write into `tableFile`: where the engine's lock files are there,
// asks whether to write all the same, naming them and when each last changed;
// the default answer is No. True when there are none or the answer is Yes.
bool MayWriteDespiteEngineLocks(TPrompt& prompt, const QString& tableFile);
