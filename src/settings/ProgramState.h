#pragma once

#include "platform/IniOut.h"
#include "settings/AppRec.h"
#include "settings/OstraneRec.h"

// What one run of the program knows: its settings, the estimating
// installation and its open project, and the registry the installation's
// configuration is read from. Owned by whoever runs the program (the
// window's program object, varnel-cli, a test) and passed by reference to
// every step that needs it.
struct TProgramState {
    TAppRec App;
    TOstraneRec Ostrane;
    TIniOut Reg = OstraneRegistry();
};

// InitAppRec, LoadSettings, SaveSettings and DoneAppRec of the state's records.
void InitAppRec(TProgramState& state);
void LoadSettings(TProgramState& state);
void SaveSettings(const TProgramState& state);
void DoneAppRec(TProgramState& state);
