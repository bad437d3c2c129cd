#pragma once

#include "estimating/EstimatingFixture.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Widget tests over the sample project space of EstimatingTest with its
// registry (the binary's main makes the QApplication).
class GuiTest : public EstimatingTest {
protected:
    void SetUp() override {
        EstimatingTest::SetUp();
        Registry = std::make_unique<TScopedEnv>("VARNEL_REGISTRY", Space + "/Registry.reg");
    }

    // Runs `step` as soon as the event loop runs (inside a modal dialog's exec).
    static void Soon(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }
    // Runs `step` once `widget` shows (a modal dialog's exec has begun); gives
    // up after about five seconds, failing the test.
    static void WhenShown(QWidget* widget, std::function<void()> step, int tries = 500) {
        QTimer::singleShot(10, [widget, step = std::move(step), tries]() mutable {
            if (widget->isVisible())
                step();
            else if (tries > 0)
                WhenShown(widget, std::move(step), tries - 1);
            else
                ADD_FAILURE() << "never shown: " << widget->objectName().toStdString();
        });
    }

    std::unique_ptr<TScopedEnv> Registry;
};
