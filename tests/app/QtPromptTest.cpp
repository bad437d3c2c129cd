/*
 * Checks TQtPrompt against real Qt modal boxes and dialogs rather than fakes. Each test calls
 * WhenShown before the blocking prompt call, because the queued callback can only run inside the
 * event loop that the modal box starts. The callback checks the box and closes it with a button,
 * accept or reject, and so hands control back to the prompt, whose result is then compared. A flag
 * set inside each callback proves that the box was really shown and inspected.
 */
#include "app/QtPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class QtPromptTest : public ::testing::Test {
protected:
    // The QApplication is made once for the whole suite, and argc and argv are static so that they
    // outlive it. The application name is set because the message test expects it as the box's
    // title.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "varnel_app_tests";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Varnel"));
    }

    // Runs `inspect` on the modal box as soon as the event loop shows it.
    static void WhenShown(std::function<void(QWidget*)> inspect) {
        // A zero-delay single shot is queued and runs at the next event processing. That happens
        // inside the modal box's exec, so the active modal widget is the box under test. A failed
        // ASSERT only leaves this lambda, which leaves the test's inspected flag false.
        QTimer::singleShot(0, [inspect = std::move(inspect)] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            inspect(modal);
        });
    }
};

TEST_F(QtPromptTest, MessageShowsTheBoxAndReturnsThePressedButton) {
    // Each case gives a prompt type and button set, the button to press, and the icon, buttons and
    // answer the box must show and return.
    const struct {
        TMsgType Type;
        TMsgButtons Buttons;
        QMessageBox::StandardButton Press; // NoButton: closed with Escape
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Shown;
        TMsgAnswer Expected;
    } cases[] = {
        {TMsgType::Information, TMsgButtons::Ok, QMessageBox::Ok, QMessageBox::Information,
         QMessageBox::Ok, TMsgAnswer::Ok},
        {TMsgType::Warning, TMsgButtons::OkCancel, QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, TMsgAnswer::Cancel},
        {TMsgType::Error, TMsgButtons::OkCancel, QMessageBox::Ok, QMessageBox::Critical,
         QMessageBox::Ok | QMessageBox::Cancel, TMsgAnswer::Ok},
        {TMsgType::Confirmation, TMsgButtons::YesNo, QMessageBox::Yes, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, TMsgAnswer::Yes},
        {TMsgType::Confirmation, TMsgButtons::YesNoCancel, QMessageBox::No, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, TMsgAnswer::No},
        // Escape is the way out: Cancel where there is one, else No.
        {TMsgType::Confirmation, TMsgButtons::YesNoCancel, QMessageBox::NoButton,
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         TMsgAnswer::Cancel},
        {TMsgType::Confirmation, TMsgButtons::YesNo, QMessageBox::NoButton, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, TMsgAnswer::No},
        // A question whose safe answer is No has No as its default.
        {TMsgType::Warning, TMsgButtons::YesNoDefaultNo, QMessageBox::Yes, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, TMsgAnswer::Yes},
        {TMsgType::Warning, TMsgButtons::YesNoDefaultNo, QMessageBox::NoButton,
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, TMsgAnswer::No},
    };
    TQtPrompt prompt;
    for (const auto& c : cases) {
        // Stays false when no modal box appeared or it was not a QMessageBox, so the check after
        // the call catches a box that was never inspected.
        bool inspected = false;
        WhenShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            inspected = true;
            EXPECT_EQ(box->text(), QStringLiteral("Export the project?"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Varnel"));
            EXPECT_EQ(box->icon(), c.Icon);
            EXPECT_EQ(box->standardButtons(), c.Shown);
            // For this button set the box must open with No as its default, so pressing Enter
            // gives the safe answer.
            if (c.Buttons == TMsgButtons::YesNoDefaultNo) {
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            }
            // Rejecting the box stands for Escape; the table expects Cancel when the box has one,
            // else No.
            if (c.Press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.Press)->click();
        });
        // Message blocks until the callback closes the box, then returns the answer mapped from
        // the button that closed it.
        EXPECT_EQ(prompt.Message(QStringLiteral("Export the project?"), c.Type, c.Buttons),
                  c.Expected);
        EXPECT_TRUE(inspected);
    }
}

TEST_F(QtPromptTest, StandardErrorShowsACriticalBox) {
    bool inspected = false;
    WhenShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        inspected = true;
        EXPECT_EQ(box->text(), QStringLiteral("Access violation"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Accepting closes the box so that StandardError returns; its return value is not checked.
        box->accept();
    });
    TQtPrompt().StandardError(QStringLiteral("Access violation"));
    EXPECT_TRUE(inspected);
}

// The real dialog runs modally, and what it decides comes back through the
// seam: its value when accepted, nothing when cancelled.
TEST_F(QtPromptTest, ShowDialogRunsTheRealDialogAndReturnsItsDecisionOrNothing) {
    TQtPrompt prompt;
    // Runs once accepting and once rejecting, with a new dialog each time, so each pass checks one
    // way out.
    for (const bool accept : {true, false}) {
        QDialog dialog;
        WhenShown([&](QWidget* modal) {
            EXPECT_EQ(modal, &dialog);
            accept ? dialog.accept() : dialog.reject();
        });
        // Stands in for a dialog's own run function: 7 when accepted, nothing otherwise;
        // ShowDialog must pass that through unchanged.
        const std::function<std::optional<int>()> run = [&dialog]() -> std::optional<int> {
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return 7;
        };
        // The streamed flag names the failing pass.
        EXPECT_EQ(ShowDialog(prompt, QStringLiteral("TAboutFrm"), run),
                  accept ? std::optional<int>(7) : std::nullopt)
            << accept;
    }
}

// The caption's first line is the title, the rest the instruction shown.
TEST_F(QtPromptTest, BrowseFolderShowsItsInstructionAndReturnsTheChoiceOrNothingWhenCancelled) {
    TQtPrompt prompt;
    // The dialog opens on this folder, and accepting it without a choice returns that folder.
    const QString start = QDir::tempPath();
    for (const bool accept : {true, false}) {
        WhenShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Inbox folder"));
            // The second line of the caption must appear in a visible label found by its object
            // name.
            auto* instruction = dialog->findChild<QLabel*>(QStringLiteral("lblInstruction"));
            ASSERT_NE(instruction, nullptr);
            EXPECT_EQ(instruction->text(), QStringLiteral("The inbox goes below."));
            EXPECT_TRUE(instruction->isVisible());
            if (accept)
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept is protected
            else
                dialog->reject();
        });
        const QString chosen =
            prompt.BrowseFolder(QStringLiteral("Inbox folder\nThe inbox goes below."), start);
        // Both sides are made canonical, so a temp folder reached through a symbolic link still
        // compares equal.
        if (accept)
            EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(start).canonicalPath());
        else
            EXPECT_TRUE(chosen.isEmpty());
    }
}

TEST_F(QtPromptTest, PrintWithoutADefaultPrinterRaises) {
    // Only the case without a default printer is covered; on a machine that has one the test is
    // skipped.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    try {
        TQtPrompt().Print({QStringLiteral("Varnel log"), QStringLiteral("line"), false});
        FAIL() << "printing without a printer succeeded";
    } catch (const std::runtime_error& error) {
        // The error's text must be exactly this message.
        EXPECT_STREQ(error.what(), "No default printer");
    }
}

} // namespace
