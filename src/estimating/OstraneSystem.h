#pragma once

#include <QString>

struct TProgramState;

class TPrompt;

// The parts of the estimating-system configuration that need the database:
// the user's details from Users.db and the session's two directories. Each
// reports its failures through the prompt and the diagnostic log and never raises.

// Fills FullName, Title, Mobile and Email of the state's installation record from the row of
// UserName in DataPath/System/Users.db (a table of fewer than two fields holds
// no details: FullName becomes UserName, the others empty).
void FillmyUser(TProgramState& state, TPrompt& prompt);

// Points the session's network control directory at DataPath (created when
// missing), closing the session first; nothing happens when it already is,
// compared without regard to case.
void SetNetFileDir(const TProgramState& state, TPrompt& prompt);

// Points the session at the project space (SetNetFileDir) and, with
// `privateDir`, its private directory at the settings' MyPriv (SetPrivateDir, as
// many copies of the program run now): the session steps of every front
// end's start-up, after the settings were read.
void StartSession(const TProgramState& state, TPrompt& prompt, bool privateDir);

// Points the session's private directory at `folder` (created when missing)
// when this is the only running copy of the program (`instances`, as
// InstanceCount() counts them, is 1); otherwise only logs.
void SetPrivateDir(const QString& folder, int instances, TPrompt& prompt);
