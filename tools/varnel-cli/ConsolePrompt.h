#pragma once

#include "platform/Prompt.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <unistd.h>

// The prompt of the command line: every message text goes to standard error
// exactly as the windowed program shows it in its box, and nothing ever waits
// for input. A confirmation is answered with the answer the command's options
// gave; other boxes with their first button.
class TConsolePrompt : public TPrompt {
public:
    explicit TConsolePrompt(std::FILE* out = stderr) : FOut(out), FTerminal(isatty(fileno(out))) {}

    // The answer to confirmations (Yes/No questions).
    void SetConfirmAnswer(bool yes) { FConfirmYes = yes; }
    // The answer to questions whose safe answer is No (YesNoDefaultNo); when
    // it is No, `hint` is written after the question: how to answer Yes.
    void SetCautionAnswer(bool yes, const QString& hint) {
        FCautionYes = yes;
        FCautionHint = hint;
    }

    TMsgAnswer Message(const QString& text, TMsgType type, TMsgButtons buttons) override;
    void StandardError(const QString& text) override;
    // There are no dialogs on the command line: the dialog is taken as cancelled.
    std::any ShowModal(const QString& name, const std::function<std::any()>& run) override;
    QString BrowseFolder(const QString& caption, const QString& startFolder) override;
    QString BrowseFile(const QString& caption, const QString& startFolder,
                       const QString& filter) override;
    // Raises std::runtime_error: the command line does not print.
    void Print(const TPrintJob& job) override;

    // Writes `text` and a line break.
    void WriteLine(const QString& text);

    // The progress of a long step: where standard error is a terminal, shown
    // as "<position>/<maximum>" on a line of its own that the next progress or
    // text replaces, a few times a second and at the end. Elsewhere (a pipe,
    // a file) nothing, so that scripts read only the texts.
    void SetProgressMaximum(int maximum) { FProgressMaximum = maximum; }
    void SetProgressPosition(int position);
    // Clears a progress line that is showing, before other output.
    void ClearProgress();

private:
    std::FILE* FOut;
    bool FConfirmYes = false;
    bool FCautionYes = false;
    QString FCautionHint;
    bool FTerminal;
    bool FProgressShown = false;
    int FProgressMaximum = 0;
    QElapsedTimer FProgressTimer;
};
