#pragma once

#include <QString>

#include <any>
#include <functional>
#include <optional>

// The kind of a message box: its icon and its buttons.
enum class TMsgType { Information, Warning, Error, Confirmation };
// YesNoDefaultNo: Yes and No with No the default, for a question whose safe
// answer is No.
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class TMsgAnswer { Ok, Cancel, Yes, No };

// A document to print: its name in the print queue and its text.
struct TPrintJob {
    QString DocumentName;
    QString Text; // plain text or rich text (HTML)
    bool RichText = false;
};

// Every message box, the standard error box, every modal dialog, the folder
// browser and printing go through this one interface, so that tests answer
// and check them. Implementations: TQtPrompt (the real boxes) and
// TScriptedPrompt (tests).
class TPrompt {
public:
    virtual ~TPrompt() = default;

    // Shows a message box with `text` and returns the button pressed.
    virtual TMsgAnswer Message(const QString& text, TMsgType type, TMsgButtons buttons) = 0;
    // The application's standard error box for an error that reached no guard.
    virtual void StandardError(const QString& text) = 0;
    // Shows a modal dialog, identified by `name` (its class name); `run`
    // executes the real dialog and returns what it decided. A test double
    // answers with a scripted decision instead of calling `run`. See ShowDialog.
    virtual std::any ShowModal(const QString& name, const std::function<std::any()>& run) = 0;
    // The folder browser. `caption` is its window title; a line break in it
    // starts the instruction text, shown above the folders. Returns the
    // chosen folder, or an empty text when cancelled.
    virtual QString BrowseFolder(const QString& caption, const QString& startFolder) = 0;
    // The file browser for a file to open: `caption` is its window title,
    // `filter` the kinds it offers ("Registry exports (*.reg)"). Returns the
    // chosen file, or an empty text when cancelled.
    virtual QString BrowseFile(const QString& caption, const QString& startFolder,
                               const QString& filter) = 0;
    // Prints on the default printer without a dialog. Raises std::runtime_error
    // when there is no default printer or the print fails.
    virtual void Print(const TPrintJob& job) = 0;
};

// Shows the modal dialog `name` through `prompt` and returns what it decided:
// `run` executes the real dialog, returning its decision or nothing when it
// was cancelled. A prompt that shows no dialogs answers nothing.
template <class T>
std::optional<T> ShowDialog(TPrompt& prompt, const QString& name,
                            const std::function<std::optional<T>()>& run) {
    const std::any decision = prompt.ShowModal(name, [&run] { return std::any(run()); });
    return decision.has_value() ? std::any_cast<std::optional<T>>(decision) : std::nullopt;
}
