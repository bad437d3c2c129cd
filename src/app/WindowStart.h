#pragma once

#include <QtGlobal>

#include <optional>

// What the windowed program settles before its QApplication exists, so that it
// answers on a machine without a display.

// When the arguments hold --help or --version, prints the usage or the version
// on standard output and returns the exit status 0; otherwise returns nothing.
std::optional<int> AnswerHelpOrVersion(int argc, char* argv[]);

// Held while the QApplication is made. When Qt cannot open a display there, it
// ends the program with a fatal message; the guard prints one line instead,
// which says so and names varnel-cli, on standard error and ends the program
// with status 1. Qt's other messages of that time are held back and passed on
// by Release (or the destructor), so that a failed start shows the one line only.
class TDisplayGuard {
public:
    TDisplayGuard();
    ~TDisplayGuard();
    TDisplayGuard(const TDisplayGuard&) = delete;
    TDisplayGuard& operator=(const TDisplayGuard&) = delete;

    // Restores the message handler there was and hands it the held messages.
    void Release();

private:
    QtMessageHandler FPrevious = nullptr;
    bool FHolding = true;
};
