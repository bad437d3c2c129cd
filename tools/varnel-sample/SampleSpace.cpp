/*
 * Writes a whole sample project space into an absent or empty folder. The project folders under
 * Projects come first, then the project list and users under System. Last comes a registry export
 * in the folder's root that names the folder as its data path. WriteSampleSpace fixes this order
 * and returns the summaries of the projects written. Dates, names and captions are fixed, so two
 * runs give the same files.
 */
#include "SampleSpace.h"

#include "db/Session.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace {

// The project list. The reserved library row sits between projects, so that a
// reader that drops it cannot get away with dropping the first or last row.
void WriteProjectList(const std::filesystem::path& file,
                      const std::vector<TProjectSummary>& projects) {
    TParadoxWriter writer(file,
                          NumberFields({SampleField("LongName", TFieldType::Alpha, 40),
                                        SampleField("ShortName", TFieldType::Alpha, 40),
                                        SampleField("Modified", TFieldType::Timestamp, 8),
                                        SampleField("Password", TFieldType::Alpha, 10),
                                        SampleField("ReservedLibrary", TFieldType::Short, 2)}),
                          0, 1252, Session().FileEnv());
    // Every row goes through this lambda, so the five values follow the field order above; only
    // the reserved flag differs, 0 for projects and 1 for the library row.
    const auto append = [&](const TProjectSummary& p, qint64 reserved) {
        writer.Append({p.LongName, p.ShortName, p.Modified, p.Password, reserved});
    };
    for (std::size_t i = 0; i < projects.size(); ++i) {
        append(projects[i], 0);
        // The library row follows the first project, so with two projects A and B the rows are A,
        // Standard Library, B; an empty list gets no library row at all.
        if (i == 0) {
            append({"Standard Library",
                    "STDLIB",
                    QDateTime(QDate(2025, 11, 20), QTime(12, 0)),
                    QString(),
                    {}},
                   1);
        }
    }
    writer.Commit();
}

// Users keyed on the user name, in ascending order. "trainee" has no full name.
void WriteUsers(const std::filesystem::path& file) {
    TParadoxWriter writer(file,
                          NumberFields({SampleField("UserName", TFieldType::Alpha, 20),
                                        SampleField("Fullname", TFieldType::Alpha, 40),
                                        SampleField("Title", TFieldType::Alpha, 40),
                                        SampleField("Mobile", TFieldType::Alpha, 20),
                                        SampleField("Email", TFieldType::Alpha, 60)}),
                          1, 1252, Session().FileEnv());
    // The rows are given already in ascending user name (admin, estimator, trainee), since the
    // writer takes them in the order they come.
    writer.Append({QString("admin"), QString("System Administrator"), QString("IT Support"),
                   QString(), QString("it-support@example.com")});
    writer.Append({QString("estimator"), QString("Dana Whitfield"), QString("Senior Estimator"),
                   QString("+44 7700 900123"), QString("dana.whitfield@example.com")});
    writer.Append({QString("trainee"), QString(), QString("Trainee Estimator"),
                   QString("+44 7700 900456"), QString("trainee@example.com")});
    writer.Commit();
}

QString RegText(const QString& text) {
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped; the other order would also double the
    // backslash added before each quote, so C:\a"b becomes "C:\\a\"b" as needed.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The registry of an installation whose project space is `dataPath`: the
// system key, milestone and labour captions, and the last user's recent
// projects (one of them no longer in the list) and recent project spaces.
void WriteRegistry(const QString& file, const QString& dataPath) {
    // The root ends in a backslash, so each key path below is appended directly to it.
    const QString root = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Calvero Software "
                                        "Corp.\\Ostrane\\2.0\\");
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    // The text is built in the .reg layout, with each line ended by CRLF and a blank line between
    // keys.
    const auto key = [&](const QString& path) { text += "[" + root + path + "]\r\n"; };
    const auto value = [&](const QString& name, const QString& data) {
        text += RegText(name) + "=" + RegText(data) + "\r\n";
    };
    key("SYSTEM");
    value("DATAPATH", dataPath);
    value("LASTUSER", "estimator");
    text += "\r\n";
    key("Labels");
    value("Labor1", "Direct");
    value("Labor2", "Indirect");
    const char* const miles[] = {"Take-off checked", "Priced",  "Reviewed", "Tendered",
                                 "Exported",         "Awarded", "Ordered",  "Complete"};
    // Mile1 to Mile8 take the eight captions in order, so Mile4 is Tendered.
    for (int i = 0; i < 8; ++i) {
        value(QStringLiteral("Mile%1").arg(i + 1), miles[i]);
    }
    text += "\r\n";
    key("USERS\\estimator\\MRULIST");
    value("MRU1", "Worked Example");
    value("MRU2", "Riverside Clinic Fit-out");
    value("MRU3", "Harbour Warehouse");
    value("PATH1", dataPath);

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, write or commit leaves any earlier file as it was and raises with Qt's error text.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        throw std::runtime_error("cannot write " + file.toStdString() + ": " +
                                 out.errorString().toStdString());
    }
}

} // namespace

std::vector<TProjectSummary> WriteSampleSpace(const std::filesystem::path& outDir,
                                              std::optional<qint64> scaledLineItems) {
    // An absent folder or an empty one is accepted; a file at that path, or a folder with anything
    // in it, raises before anything is written.
    if (std::filesystem::exists(outDir) &&
        (!std::filesystem::is_directory(outDir) || !std::filesystem::is_empty(outDir))) {
        throw std::runtime_error(outDir.string() + " exists and is not an empty folder");
    }
    const std::filesystem::path system = outDir / "System";
    const std::filesystem::path projectsFolder = outDir / "Projects";
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(projectsFolder);

    std::vector<TProjectSummary> projects;
    projects.push_back(WriteWorkedExample(projectsFolder));
    projects.push_back(WriteClinicEstimate(projectsFolder));
    if (scaledLineItems) {
        projects.push_back(WriteScaledEstimate(projectsFolder, *scaledLineItems));
    }
    WriteProjectList(system / "Projname.db", projects);
    WriteUsers(system / "Users.db");
    // The absolute path, with Qt's forward slashes, becomes DATAPATH, and the registry file is
    // placed in that same folder.
    const QString dataPath = QDir(QString::fromStdString(outDir.string())).absolutePath();
    WriteRegistry(dataPath + "/Registry.reg", dataPath);
    return projects;
}
