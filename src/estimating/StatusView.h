#pragma once

#include <QElapsedTimer>
#include <QString>

// Where a long operation reports: the status text (which the implementation
// also writes to the diagnostic log) and a progress bar from 0 to a maximum.
class TStatusView {
public:
    virtual ~TStatusView() = default;
    virtual void ShowStatus(const QString& text) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // True once the user asked a step that can stop safely to stop.
    virtual bool CancelRequested() { return false; }
};

// Which items of a long step of `count` items report themselves as a status
// text: every one of a small step, else the first, the last and what falls
// between a few times a second, so that the status line (and the diagnostic
// log behind it) costs no more than the work it reports.
class TProgressThrottle {
public:
    explicit TProgressThrottle(int count) : FCount(count) { FShown.start(); }
    bool Show(int item) {
        if (FCount <= 100 || item == 1 || item == FCount || FShown.elapsed() >= 250) {
            FShown.restart();
            return true;
        }
        return false;
    }

private:
    int FCount;
    QElapsedTimer FShown;
};
