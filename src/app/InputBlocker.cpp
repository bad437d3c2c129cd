/*
 * Drops user input aimed at one window while a blocker object lives. Each blocker is an
 * application-wide event filter that lets a widget's input through only when that widget is the
 * `except` widget, inside it, or in another top-level window. A file-wide counter of live blockers
 * tells ProcessEvents whether user input may be delivered at all.
 */
#include "app/InputBlocker.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

// The count of live TInputBlocker objects. Nested blockers each add one.
int Blockers = 0;

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

TInputBlocker::TInputBlocker(QWidget& window, QWidget* except) : FWindow(&window), FExcept(except) {
    ++Blockers;
    qApp->installEventFilter(this);
}

TInputBlocker::~TInputBlocker() {
    --Blockers;
}

void TInputBlocker::ProcessEvents() {
    QApplication::processEvents(Blockers > 0 ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
}

bool TInputBlocker::eventFilter(QObject* watched, QEvent* event) {
    // Events that are not user input, and events aimed at objects that are not widgets, always
    // pass.
    if (!IsUserInput(event->type()) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (FExcept && (widget == FExcept || FExcept->isAncestorOf(widget)))
        return false;
    // Input for other top-level windows, such as a message box a step shows, passes through.
    if (!FWindow || widget->window() != FWindow)
        return false;
    // Accepting the override keeps the key from any shortcut of the window,
    // so that it comes as a key press, which is dropped here in turn.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}
