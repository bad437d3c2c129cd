/*
 * Answers the program's message boxes and dialogs without ever waiting for input. Texts go to the
 * stream given at construction. Confirmations take the answers set beforehand, and dialogs and
 * browsing come back empty. Every text passes through WriteLine, which first erases any progress
 * line that SetProgressPosition drew, so text and progress share one stream without running
 * together.
 */
#include "ConsolePrompt.h"

#include <stdexcept>

TMsgAnswer TConsolePrompt::Message(const QString& text, TMsgType /*type*/, TMsgButtons buttons) {
    WriteLine(text);
    switch (buttons) {
    case TMsgButtons::Ok:
    case TMsgButtons::OkCancel:
        // Boxes with an Ok button take their first button; OkCancel never answers Cancel.
        return TMsgAnswer::Ok;
    case TMsgButtons::YesNo:
    case TMsgButtons::YesNoCancel:
        break;
    // A cautious question says No unless the caution answer is Yes; on No the hint follows the
    // text.
    case TMsgButtons::YesNoDefaultNo:
        if (FCautionYes)
            return TMsgAnswer::Yes;
        WriteLine(FCautionHint);
        return TMsgAnswer::No;
    }
    // YesNo and YesNoCancel fall through to here; Cancel is never returned.
    return FConfirmYes ? TMsgAnswer::Yes : TMsgAnswer::No;
}

void TConsolePrompt::StandardError(const QString& text) {
    WriteLine(text);
}

std::any TConsolePrompt::ShowModal(const QString& /*name*/,
                                   const std::function<std::any()>& /*run*/) {
    // The run function is never called, so the caller sees an empty value, as from a cancelled
    // dialog.
    return std::any();
}

QString TConsolePrompt::BrowseFolder(const QString& /*caption*/, const QString& /*startFolder*/) {
    return QString();
}

QString TConsolePrompt::BrowseFile(const QString& /*caption*/, const QString& /*startFolder*/,
                                   const QString& /*filter*/) {
    return QString();
}

void TConsolePrompt::Print(const TPrintJob& job) {
    throw std::runtime_error("Cannot print " + job.DocumentName.toStdString() +
                             " from the command line");
}

void TConsolePrompt::WriteLine(const QString& text) {
    ClearProgress();
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), FOut);
    // The flush keeps this text ahead of anything written later to standard output.
    std::fflush(FOut);
}

void TConsolePrompt::SetProgressPosition(int position) {
    // An emptied bar ends the step: its line goes, so that what follows on
    // standard output does not run on from it.
    if (position <= 0) {
        ClearProgress();
        std::fflush(FOut);
        return;
    }
    // Without a terminal or a maximum, nothing is drawn and FProgressShown stays false, so
    // ClearProgress writes nothing.
    if (!FTerminal || FProgressMaximum <= 0)
        return;
    // With a maximum of 500, a position drawn less than 200 ms after the last one is skipped, but
    // position 500 is always drawn.
    if (position < FProgressMaximum && FProgressShown && FProgressTimer.elapsed() < 200)
        return;
    // A carriage return and an erase-to-end-of-line escape redraw the count in place; there is no
    // newline, so the next draw overwrites it.
    std::fprintf(FOut, "\r\033[K%d/%d", position, FProgressMaximum);
    std::fflush(FOut);
    FProgressShown = true;
    FProgressTimer.start();
}

void TConsolePrompt::ClearProgress() {
    if (!FProgressShown)
        return;
    // There is no flush here; WriteLine and SetProgressPosition flush after calling this.
    std::fputs("\r\033[K", FOut);
    FProgressShown = false;
}
