/*
 * Holds the key paths the TOstraneRec settings are read from, and fills the record through `reg`.
 * InitOstraneRec resets it. ReadOstraneConfig reads the data folder and last user, then the
 * labels. FillMRU reads the user's recent project titles. Every read passes a default, so a
 * missing value still leaves a usable record.
 */
#include "settings/OstraneRec.h"

#include "platform/DebugLog.h"
#include "platform/FileUtils.h"

#include <QFileInfo>

const QString OstraneSystemKey =
    QStringLiteral("SOFTWARE\\Calvero Software Corp.\\Ostrane\\2.0\\SYSTEM");
// Ends in a backslash because FillMRU appends the user name and "\MRULIST" directly.
const QString OstraneUsersKey =
    QStringLiteral("SOFTWARE\\Calvero Software Corp.\\Ostrane\\2.0\\USERS\\");
const QString OstraneLabelsKey =
    QStringLiteral("SOFTWARE\\Calvero Software Corp.\\Ostrane\\2.0\\Labels");

TIniOut OstraneRegistry() {
    TIniOut reg;
    // The key constants carry no root, so lookups rely on the root set on the TIniOut that is
    // passed in.
    reg.RegistryRoot = TRegRoots::LOCAL_MACHINE;
    return reg;
}

namespace {

// The empty test comes first so that an empty path is not resolved to a "System" folder elsewhere.
bool HasSystemFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(SystemFolderIn(folder)).isDir();
}

QString WithoutTrailingSeparator(QString path) {
    // size() > 1 keeps a lone "/" or "\" from being cut to nothing; "C:\Data\" becomes "C:\Data".
    if (path.size() > 1 && (path.endsWith(u'\\') || path.endsWith(u'/')))
        path.chop(1);
    return path;
}

} // namespace

QString SystemFolderIn(const QString& dataPath) {
    return SubFolder(dataPath, QStringLiteral("System"));
}

QString ProjectFolderIn(const QString& dataPath, const QString& shortName) {
    return SubFolder(SubFolder(dataPath, QStringLiteral("Projects")), shortName);
}

void InitOstraneRec(TOstraneRec& rec) {
    rec.DataPath.clear();
    rec.UserName.clear();
    rec.FullName.clear();
    rec.Title.clear();
    rec.Mobile.clear();
    rec.Email.clear();
    rec.SystemName = QStringLiteral("OstraneSystem");
    for (QString& title : rec.MRU)
        title.clear();
    rec.ProjectTitle.clear();
    rec.ProjectPath.clear();
    rec.ProjectOpen = false;
}

void ReadOstraneConfig(TOstraneRec& rec, const TIniOut& reg, const QString& exePath) {
    rec.DataPath = WithoutTrailingSeparator(
        reg.ReadRegString(OstraneSystemKey, QStringLiteral("DATAPATH"), QString()));
    rec.UserName = reg.ReadRegString(OstraneSystemKey, QStringLiteral("LASTUSER"), QString());
    // An empty DataPath would test a "System" folder at the file system root.
    if (!HasSystemFolder(rec.DataPath)) {
        // The program folder is used unless it lacks System and its parent has one. With ExePath
        // "C:/App/bin" and only "C:/App/System" present, DataPath becomes "C:/App/bin/..". When
        // neither folder has System, DataPath stays the program folder.
        rec.DataPath = exePath;
        const QString parent = exePath + QStringLiteral("/..");
        if (!HasSystemFolder(exePath) && HasSystemFolder(parent))
            rec.DataPath = parent;
    }
    ReadLabels(rec.Labels, reg);
}

void ReadLabels(TLabelRec& labels, const TIniOut& reg) {
    auto read = [&](const QString& name, const QString& def) {
        return reg.ReadRegString(OstraneLabelsKey, name, def);
    };
    // Reads the values prefix1 up to the array's High() bound. The defaults list is indexed at i -
    // 1, so default 1 goes to item 1. With an empty list, the value's own name is its default, so
    // Mile3 defaults to "Mile3".
    auto readNumbered = [&](auto& items, const char* prefix, const QStringList& defaults) {
        for (int i = items.Low(); i <= items.High(); ++i) {
            const QString name = QLatin1String(prefix) + QString::number(i);
            items[i] = read(name, defaults.isEmpty() ? name : defaults[i - 1]);
        }
    };
    readNumbered(labels.Alteration, "Alteration", {"Phase", "Revision", "Phase2", "Revision2"});
    readNumbered(labels.BidResult, "BidResult",
                 {"Bid Lists", "Sub-Contracts", "Allowances", "Gen Conditions"});
    readNumbered(labels.Contact, "Contact", {});
    readNumbered(labels.General, "General",
                 {"Qty", "Width", "Height", "Depth", "Comment", "Reference"});
    readNumbered(labels.Location, "Location", {"Location", "Drawing", "Section", "Scope"});
    readNumbered(labels.Mile, "Mile", {});
    labels.Markup1 = read(QStringLiteral("Markup1"), QStringLiteral("Markup"));
    labels.Markup2 = read(QStringLiteral("Markup2"), QStringLiteral("Profit"));
    labels.Material1 = read(QStringLiteral("Material1"), QStringLiteral("Direct"));
    labels.Material2 = read(QStringLiteral("Material2"), QStringLiteral("InDirect"));
    // Keeps the two material labels apart: when both read "Direct", the second becomes "Direct1".
    // The labour labels below follow the same rule.
    if (labels.Material2 == labels.Material1)
        labels.Material2 += u'1';
    labels.Labor1 = read(QStringLiteral("Labor1"), QStringLiteral("Direct"));
    labels.Labor2 = read(QStringLiteral("Labor2"), QStringLiteral("InDirect"));
    if (labels.Labor2 == labels.Labor1)
        labels.Labor2 += u'1';
}

void FillMRU(TOstraneRec& rec, const TIniOut& reg) {
    DebugLog(QStringLiteral("FillMRU"));
    for (QString& title : rec.MRU)
        title.clear();
    // The user name is inserted between the USERS key and "\MRULIST", so each user has their own
    // list.
    const QString key = OstraneUsersKey + rec.UserName + QStringLiteral("\\MRULIST");
    // Each slot reads MRU<i> with an empty default, so a missing value leaves that slot empty.
    for (int i = rec.MRU.Low(); i <= rec.MRU.High(); ++i)
        rec.MRU[i] = reg.ReadRegString(key, QStringLiteral("MRU") + QString::number(i), QString());
}
