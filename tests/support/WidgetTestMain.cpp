// The main of a widget test binary: one QApplication for the whole run, made
// before the first test and gone after the last, so that no widget outlives
// it. Off screen unless the environment says otherwise, also when CTest lists
// the tests without the tests' environment.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
