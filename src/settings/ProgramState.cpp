/*
 * Forwards each step of a program run to the overload that takes the state's records; only
 * InitAppRec and LoadSettings also get its registry reader.
 */
#include "settings/ProgramState.h"

void InitAppRec(TProgramState& state) {
    InitAppRec(state.App, state.Ostrane, state.Reg);
}

void LoadSettings(TProgramState& state) {
    LoadSettings(state.App, state.Ostrane, state.Reg);
}

void SaveSettings(const TProgramState& state) {
    SaveSettings(state.App, state.Ostrane);
}

void DoneAppRec(TProgramState& state) {
    DoneAppRec(state.App, state.Ostrane);
}
