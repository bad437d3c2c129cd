#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// How a program run by RunProgram ended. Exit is -1 when the program did not
// end by returning from main or calling exit (an abort, a crash, a time-out).
struct TProgramResult {
    int Exit = -1;
    QString Out;
    QString Err;
};

// Runs `program` with `args` in `env`, waiting up to a minute; a program that
// takes longer is killed and fails the test.
inline TProgramResult RunProgram(const QString& program, const QStringList& args,
                                 const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    TProgramResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString()
                      << " did not finish: " << args.join(' ').toStdString();
        return result;
    }
    result.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
