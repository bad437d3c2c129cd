/*
 * Lets a test script every prompt the code under test may show, then check that exactly those
 * prompts appeared, in order. The Expect* methods queue a description of a prompt together with
 * its scripted outcome. Each TPrompt override builds the same description from its arguments and
 * hands it to Take. Take records the description, then either pops the matching head of the queue
 * or fails the test and throws. The destructor reports whatever is still queued, so expectations
 * must be queued in the order the prompts are shown.
 */
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const char* TypeName(TMsgType type) {
    switch (type) {
    case TMsgType::Information:
        return "Information";
    case TMsgType::Warning:
        return "Warning";
    case TMsgType::Error:
        return "Error";
    case TMsgType::Confirmation:
        return "Confirmation";
    }
    // Reached only for a value outside the listed enumerators; the description then reads "?"
    // instead of failing.
    return "?";
}

const char* ButtonsName(TMsgButtons buttons) {
    switch (buttons) {
    case TMsgButtons::Ok:
        return "Ok";
    case TMsgButtons::OkCancel:
        return "OkCancel";
    case TMsgButtons::YesNo:
        return "YesNo";
    case TMsgButtons::YesNoCancel:
        return "YesNoCancel";
    case TMsgButtons::YesNoDefaultNo:
        return "YesNoDefaultNo";
    }
    return "?";
}

} // namespace

// ExpectMessage and Message both build their description here, so they match exactly, e.g. "x"
// with Warning and Ok gives "Message(Warning, Ok): x".
QString DescribeMessage(const QString& text, TMsgType type, TMsgButtons buttons) {
    return QStringLiteral("Message(%1, %2): %3")
        .arg(QLatin1String(TypeName(type)), QLatin1String(ButtonsName(buttons)), text);
}

// Each leftover expectation is a separate non-fatal failure; the destructor itself never throws.
TScriptedPrompt::~TScriptedPrompt() {
    for (const TExpected& expected : FExpected)
        ADD_FAILURE() << "Expected prompt never shown: " << expected.Description.toStdString();
}

TScriptedPrompt& TScriptedPrompt::ExpectMessage(const QString& text, TMsgType type,
                                                TMsgButtons buttons, TMsgAnswer answer) {
    // Only Answer carries meaning for a message; Decision, Run and Text keep their empty values.
    FExpected.push_back({DescribeMessage(text, type, buttons), answer, {}, false, QString()});
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectStandardError(const QString& text) {
    FExpected.push_back(
        {QStringLiteral("StandardError: ") + text, TMsgAnswer::Ok, {}, false, QString()});
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectModal(const QString& name, std::any decision) {
    FExpected.push_back(
        {QStringLiteral("ShowModal: ") + name, TMsgAnswer::Ok, std::move(decision), false, {}});
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectDialogRun(const QString& name) {
    // Shares the "ShowModal: " prefix with ExpectModal, so either one matches the same ShowModal
    // call; Run decides which outcome applies.
    FExpected.push_back({QStringLiteral("ShowModal: ") + name, TMsgAnswer::Ok, {}, true, {}});
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectBrowseFolder(const QString& caption,
                                                     const QString& folder) {
    FExpected.push_back(
        {QStringLiteral("BrowseFolder: ") + caption, TMsgAnswer::Ok, {}, false, folder});
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectBrowseFile(const QString& caption, const QString& file) {
    FExpected.push_back(
        {QStringLiteral("BrowseFile: ") + caption, TMsgAnswer::Ok, {}, false, file});
    return *this;
}

TScriptedPrompt& TScriptedPrompt::ExpectPrint(const QString& documentName, const QString& error) {
    // An empty error, the default, means the print succeeds.
    FExpected.push_back(
        {QStringLiteral("Print: ") + documentName, TMsgAnswer::Ok, {}, false, error});
    return *this;
}

TScriptedPrompt::TExpected TScriptedPrompt::Take(const QString& description) {
    // The description is recorded before the check, so Shown() also lists the prompt that failed.
    FShown << description;
    if (FExpected.empty() || FExpected.front().Description != description) {
        const QString wanted =
            FExpected.empty() ? QStringLiteral("no prompt") : FExpected.front().Description;
        ADD_FAILURE() << "Unexpected prompt: " << description.toStdString()
                      << "\n  expected: " << wanted.toStdString();
        // Throwing stops the code under test at the prompt instead of letting it continue with an
        // invented answer.
        throw EUnexpectedPrompt{description};
    }
    // Copied before pop_front, which would leave a reference to the front dangling.
    TExpected expected = FExpected.front();
    FExpected.pop_front();
    return expected;
}

TMsgAnswer TScriptedPrompt::Message(const QString& text, TMsgType type, TMsgButtons buttons) {
    return Take(DescribeMessage(text, type, buttons)).Answer;
}

void TScriptedPrompt::StandardError(const QString& text) {
    Take(QStringLiteral("StandardError: ") + text);
}

std::any TScriptedPrompt::ShowModal(const QString& name, const std::function<std::any()>& run) {
    const TExpected expected = Take(QStringLiteral("ShowModal: ") + name);
    // With Run set, the real dialog decides and the stored Decision is ignored; otherwise run is
    // never called.
    return expected.Run ? run() : expected.Decision;
}

// Only the caption takes part in the match; the start folder is ignored.
QString TScriptedPrompt::BrowseFolder(const QString& caption, const QString&) {
    return Take(QStringLiteral("BrowseFolder: ") + caption).Text;
}

QString TScriptedPrompt::BrowseFile(const QString& caption, const QString&, const QString&) {
    return Take(QStringLiteral("BrowseFile: ") + caption).Text;
}

void TScriptedPrompt::Print(const TPrintJob& job) {
    const TExpected expected = Take(QStringLiteral("Print: ") + job.DocumentName);
    // The scripted error is raised before Printer and before recording, so a failed job is neither
    // printed nor listed in PrintedJobs().
    if (!expected.Text.isEmpty())
        throw std::runtime_error(expected.Text.toStdString());
    if (Printer)
        Printer(job);
    // Recorded after Printer, so a job whose Printer throws is left out.
    FPrinted.push_back(job);
}
