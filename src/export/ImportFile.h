#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The bytes of an import file: every line followed by CR LF (also the last),
// in Windows-1252 with no byte-order mark; a character that code page cannot
// hold becomes "?". No lines give no bytes.
QByteArray ImportFileBytes(const QStringList& lines);

class TFileEnv;

// A new import file: its base name and its bytes.
struct TImportFile {
    QString Base;
    QByteArray Bytes;
};

// Sends one generation of import files into `inbox`, all of it or nothing.
// Every new file is first written and synced under a temporary name beside
// its final one ("<base>.csv.new", which the inbox's reader does not take for
// an import file). Only then are the backups of every base in `bases` set
// aside, each current <base>.csv moved to backups/<base>.csv, and the new
// files renamed into place; the set-aside backups go last. A base of `bases`
// without a new file thus leaves its current file in the backups and none in
// the inbox. The inbox and its backups folder are created when missing.
//
// On any failure every step taken is undone in reverse, so the inbox and the
// backups folder hold exactly what they held before, and std::runtime_error
// is raised with the reason (and, should the undo itself fail, with what it
// could not put back).
void SendImportFiles(const QString& inbox, const QStringList& bases,
                     const std::vector<TImportFile>& files, TFileEnv& env);
