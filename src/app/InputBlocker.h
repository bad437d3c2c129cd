#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, user input (keys, mouse buttons, the wheel, shortcuts,
// context menus) aimed at `window` or anything in it is dropped, not kept for
// later: nothing the user did while a step held the window is carried out
// after the step. Input to other windows (a message box the step shows) and
// to `except` (a Cancel button) passes. Blockers may nest.
class TInputBlocker : public QObject {
public:
    explicit TInputBlocker(QWidget& window, QWidget* except = nullptr);
    ~TInputBlocker() override;
    TInputBlocker(const TInputBlocker&) = delete;
    TInputBlocker& operator=(const TInputBlocker&) = delete;

    // Lets pending events run, so that the window repaints. While any blocker
    // lives, input is delivered too (and dropped where a blocker says so);
    // otherwise it waits, as no step can be allowed to start inside another.
    static void ProcessEvents();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FWindow;
    QPointer<QWidget> FExcept;
};
