#pragma once

#include "platform/Prompt.h"

#include <QString>
#include <QStringList>

#include <any>
#include <deque>
#include <vector>

// A TPrompt for tests. Each expected prompt is queued with its answer, in the
// order the code under test shows them; texts are compared exactly. A prompt
// that does not match the next expectation fails the test at once (and throws
// EUnexpectedPrompt, which no std::exception guard catches); expectations left
// unused fail the test when the object is destroyed. Every prompt shown is
// recorded in Shown() as "<Kind>: <text>".
class TScriptedPrompt : public TPrompt {
public:
    struct EUnexpectedPrompt {
        QString Shown;
    };

    TScriptedPrompt() = default;
    TScriptedPrompt(const TScriptedPrompt&) = delete;
    TScriptedPrompt& operator=(const TScriptedPrompt&) = delete;
    ~TScriptedPrompt() override;

    TScriptedPrompt& ExpectMessage(const QString& text, TMsgType type, TMsgButtons buttons,
                                   TMsgAnswer answer = TMsgAnswer::Ok);
    TScriptedPrompt& ExpectStandardError(const QString& text);
    // The dialog `name` decides `decision` without running (an empty
    // std::optional: cancelled). ShowDialog<T> needs a std::optional<T>.
    TScriptedPrompt& ExpectModal(const QString& name, std::any decision);
    template <class T>
    TScriptedPrompt& ExpectDialog(const QString& name, std::optional<T> decision) {
        return ExpectModal(name, std::any(std::move(decision)));
    }
    // The real dialog `name` runs (a widget test drives it) and decides.
    TScriptedPrompt& ExpectDialogRun(const QString& name);
    // The folder browser with `caption` returns `folder` (empty: cancelled).
    TScriptedPrompt& ExpectBrowseFolder(const QString& caption, const QString& folder);
    // The file browser with `caption` returns `file` (empty: cancelled).
    TScriptedPrompt& ExpectBrowseFile(const QString& caption, const QString& file);
    // Printing `documentName` succeeds, or raises std::runtime_error(`error`)
    // when `error` is not empty. The job is kept in PrintedJobs().
    TScriptedPrompt& ExpectPrint(const QString& documentName, const QString& error = QString());

    const QStringList& Shown() const { return FShown; }
    const std::vector<TPrintJob>& PrintedJobs() const { return FPrinted; }
    // When set, an expected print without a scripted error goes to this
    // printer too (a widget test prints for real).
    std::function<void(const TPrintJob&)> Printer;
    // Expectations not yet used.
    std::size_t Pending() const { return FExpected.size(); }

    TMsgAnswer Message(const QString& text, TMsgType type, TMsgButtons buttons) override;
    void StandardError(const QString& text) override;
    std::any ShowModal(const QString& name, const std::function<std::any()>& run) override;
    QString BrowseFolder(const QString& caption, const QString& startFolder) override;
    QString BrowseFile(const QString& caption, const QString& startFolder,
                       const QString& filter) override;
    void Print(const TPrintJob& job) override;

private:
    struct TExpected {
        QString Description; // "<Kind>: <text>", as recorded in Shown()
        TMsgAnswer Answer = TMsgAnswer::Ok;
        std::any Decision;
        bool Run = false; // run the real dialog
        QString Text;     // folder or print error
    };

    // Records `description` and pops the matching expectation, or fails.
    TExpected Take(const QString& description);

    std::deque<TExpected> FExpected;
    QStringList FShown;
    std::vector<TPrintJob> FPrinted;
};

// How a prompt is described in Shown(), e.g. "Message(Warning, Ok): Unable to Copy:/x".
QString DescribeMessage(const QString& text, TMsgType type, TMsgButtons buttons);
