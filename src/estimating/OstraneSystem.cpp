/*
 * Carries the database-facing start-up steps: it reads the user's details from the system folder's
 * Users.db into the installation record, and points the shared session at the data path and,
 * optionally, at a private directory. StartSession runs SetNetFileDir before SetPrivateDir. Both
 * setters compare paths without regard to case and return early when nothing would change. Every
 * failure is caught, shown through the prompt and written to the debug log, so none of these
 * functions raise to their caller.
 */
#include "estimating/OstraneSystem.h"

#include "db/Session.h"
#include "db/Table.h"
#include "estimating/ErrorText.h"
#include "platform/DebugLog.h"
#include "platform/Processes.h"
#include "platform/Prompt.h"
#include "settings/ProgramState.h"

#include <QDir>

namespace {

void ReportFailure(TPrompt& prompt, const QString& boxHead, const QString& logHead,
                   const std::exception& error) {
    const QString text = ErrorText(error);
    prompt.Message(boxHead + QStringLiteral("\r\n") + text, TMsgType::Information, TMsgButtons::Ok);
    DebugLog(logHead + QStringLiteral("\r\n") + text);
}

} // namespace

void FillmyUser(TProgramState& state, TPrompt& prompt) {
    TTable table;
    // The folder is derived from DataPath by SystemFolderIn, and the table is then opened there by
    // the name Users.db.
    const QString folder = SystemFolderIn(state.Ostrane.DataPath);
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("Users.db"));
    DebugLog(QStringLiteral("FillmyUser DataBaseName = ") + folder);
    try {
        table.Open();
        table.First();
        // A table of fewer than two fields has no detail columns, so FullName falls back to
        // UserName and the other three details are cleared.
        if (table.FieldCount() < 2) {
            state.Ostrane.FullName = state.Ostrane.UserName;
            state.Ostrane.Title.clear();
            state.Ostrane.Mobile.clear();
            state.Ostrane.Email.clear();
        } else if (table.FindKey({TValue(state.Ostrane.UserName)})) {
            // FindKey looks up the row keyed by UserName; when no row matches, the four fields
            // keep whatever they held before.
            state.Ostrane.FullName = table.FieldByName(QStringLiteral("Fullname")).AsString();
            state.Ostrane.Title = table.FieldByName(QStringLiteral("Title")).AsString();
            state.Ostrane.Mobile = table.FieldByName(QStringLiteral("Mobile")).AsString();
            state.Ostrane.Email = table.FieldByName(QStringLiteral("Email")).AsString();
            // A row with an empty Fullname still yields a name to show: UserName.
            if (state.Ostrane.FullName.isEmpty())
                state.Ostrane.FullName = state.Ostrane.UserName;
        }
        table.Close();
    } catch (const std::exception& error) {
        // The failure path closes the table too, so it is not left open after Open, First or
        // FindKey raise.
        table.Close();
        const QString text = ErrorText(error);
        prompt.Message(text, TMsgType::Information, TMsgButtons::Ok);
        DebugLog(QStringLiteral("FillmyUser ") + text);
    }
}

void SetNetFileDir(const TProgramState& state, TPrompt& prompt) {
    TSession& session = Session();
    // Comparing upper-cased texts makes C:\Data and c:\data equal, so an unchanged directory does
    // not close the session.
    if (session.NetFileDir().toUpper() == state.Ostrane.DataPath.toUpper())
        return;
    QDir().mkpath(state.Ostrane.DataPath);
    try {
        // An active session is closed and its connections dropped before the directory is changed.
        if (session.Active()) {
            session.Close();
            session.DropConnections();
        }
        session.SetNetFileDir(state.Ostrane.DataPath);
        DebugLog(QStringLiteral("SetNetFileDir - Session.NetFileDir = ") + session.NetFileDir());
    } catch (const std::exception& error) {
        ReportFailure(prompt, QStringLiteral("NetFileDir - failed"),
                      QStringLiteral("Session.NetFileDir - failed"), error);
    }
}

void SetPrivateDir(const QString& folder, int instances, TPrompt& prompt) {
    TSession& session = Session();
    if (session.PrivateDir().toUpper() == folder.toUpper())
        return;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // The private directory is set only when a single copy runs; with more copies the session
    // keeps its default, which is logged below.
    if (instances == 1) {
        try {
            session.SetPrivateDir(folder);
            session.Close();
            DebugLog(QStringLiteral("SetPrivateDir - Session.PrivateDir = ") +
                     session.PrivateDir());
        } catch (const std::exception& error) {
            ReportFailure(prompt, QStringLiteral("PrivateDir - failed"),
                          QStringLiteral("Session.PrivateDir - failed"), error);
        }
        return;
    }
    DebugLog(QStringLiteral("SetStartupValues - session.privatedir not set. Instances = ") +
             QString::number(instances));
    DebugLog(QStringLiteral("Default Session.PrivateDir = ") + session.PrivateDir());
}

void StartSession(const TProgramState& state, TPrompt& prompt, bool privateDir) {
    SetNetFileDir(state, prompt);
    // InstanceCount is read at this call, so whether the private directory is set depends on how
    // many copies run at that moment.
    if (privateDir)
        SetPrivateDir(state.App.MyPriv, InstanceCount(), prompt);
}
