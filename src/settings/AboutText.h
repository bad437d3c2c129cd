#pragma once

#include <QStringList>

struct TAppRec;
struct TOstraneRec;

// The about box's list of the folders and options in force: 29 lines, or 28
// when no milestone is logged (milestone logging off, or no milestone 0 to 7
// chosen). Values are inserted as they are, each after a tab.
QStringList AboutLines(const TAppRec& app, const TOstraneRec& ostrane);
