#pragma once

#include "estimating/EstimatingFixture.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The widget named `name` below `root`; fails the test when there is none.
template <class T> T* Named(const QObject& root, const char* name) {
    T* child = root.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Widget tests over the sample project space of EstimatingTest with its
// registry (the binary's main makes the QApplication).
class GuiTest : public EstimatingTest {
protected:
    void SetUp() override {
        EstimatingTest::SetUp();
        Registry = std::make_unique<TScopedEnv>("VARNEL_REGISTRY", Space + "/Registry.reg");
        // A temporary folder of the test's own: the program's MyTemp lies in
        // it, and a shutdown empties MyTemp.
        ASSERT_TRUE(QDir().mkpath(Temp.filePath("tmp")));
        TempEnv = std::make_unique<TScopedEnv>("Temp", Temp.filePath("tmp"));
    }

    // Runs `step` as soon as the event loop runs (inside a modal dialog's exec).
    static void Soon(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }
    // Runs `step` from the event loop once `condition` holds, polling without
    // blocking (the code under test may be running further down the stack);
    // gives up after about twenty seconds, failing the test.
    static void When(std::function<bool()> condition, std::function<void()> step,
                     int tries = 2000) {
        QTimer::singleShot(
            10, [condition = std::move(condition), step = std::move(step), tries]() mutable {
                if (condition())
                    step();
                else if (tries > 0)
                    When(std::move(condition), std::move(step), tries - 1);
                else
                    ADD_FAILURE() << "the awaited condition never held";
            });
    }
    // Runs `step` once `widget` shows (a modal dialog's exec has begun).
    static void WhenShown(QWidget* widget, std::function<void()> step) {
        When([widget] { return widget->isVisible(); }, std::move(step));
    }

    std::unique_ptr<TScopedEnv> Registry;
    std::unique_ptr<TScopedEnv> TempEnv;
};
