/*
 * Tests the scripted prompt used in place of real dialogs. Expectations are queued in order, and
 * each one answers the matching prompt. Every prompt shown is recorded as one text line. A prompt
 * that does not match the next expectation raises a nonfatal test failure and throws, and an
 * expectation still queued when the prompt object is destroyed also fails.
 */
#include "support/ScriptedPrompt.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ScriptedPrompt, AnswersInOrderAndRecordsWhatWasShown) {
    TScriptedPrompt prompt;
    prompt
        .ExpectMessage(QStringLiteral("Write back?"), TMsgType::Confirmation, TMsgButtons::YesNo,
                       TMsgAnswer::No)
        .ExpectDialog<QString>(QStringLiteral("TLoginFrm"), QStringLiteral("jsmith"))
        .ExpectBrowseFolder(QStringLiteral("Inbox"), QStringLiteral("/in"))
        .ExpectPrint(QStringLiteral("Export log"), QStringLiteral("No default printer"))
        .ExpectStandardError(QStringLiteral("boom"));
    EXPECT_EQ(
        prompt.Message(QStringLiteral("Write back?"), TMsgType::Confirmation, TMsgButtons::YesNo),
        TMsgAnswer::No);
    bool ran = false;
    const std::function<std::optional<QString>()> run = [&] {
        ran = true;
        return std::optional<QString>();
    };
    // The scripted answer is returned without running the dialog function, which is why ran stays
    // false.
    EXPECT_EQ(ShowDialog(prompt, QStringLiteral("TLoginFrm"), run), QStringLiteral("jsmith"));
    EXPECT_FALSE(ran);
    EXPECT_EQ(prompt.BrowseFolder(QStringLiteral("Inbox"), QStringLiteral("/")), "/in");
    // An expected print given an error text makes Print throw that error, as a failed print would.
    EXPECT_THROW(prompt.Print({QStringLiteral("Export log"), QStringLiteral("text"), false}),
                 std::runtime_error);
    prompt.StandardError(QStringLiteral("boom"));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.Shown(),
              (QStringList{"Message(Confirmation, YesNo): Write back?", "ShowModal: TLoginFrm",
                           "BrowseFolder: Inbox", "Print: Export log", "StandardError: boom"}));
}

// EXPECT_NONFATAL_FAILURE demands exactly one failure. The mismatched "b" throws without using up
// the expectation "a", so the following call still matches it and adds no second failure.
TEST(ScriptedPrompt, AnUnexpectedPromptFailsAtOnce) {
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedPrompt prompt;
            prompt.ExpectMessage(QStringLiteral("a"), TMsgType::Warning, TMsgButtons::Ok);
            try {
                prompt.Message(QStringLiteral("b"), TMsgType::Warning, TMsgButtons::Ok);
            } catch (const TScriptedPrompt::EUnexpectedPrompt& e) {
                EXPECT_EQ(e.Shown, "Message(Warning, Ok): b");
            }
            prompt.Message(QStringLiteral("a"), TMsgType::Warning, TMsgButtons::Ok);
        },
        "Unexpected prompt: Message(Warning, Ok): b");
}

// The failure comes from the prompt being destroyed at the end of the block with an answer still
// queued.
TEST(ScriptedPrompt, AnAnswerNeverUsedFailsAtTheEnd) {
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedPrompt prompt;
            prompt.ExpectStandardError(QStringLiteral("never"));
        },
        "Expected prompt never shown: StandardError: never");
}

} // namespace
