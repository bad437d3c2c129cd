/*
 * Tests the reading of the program's settings record from the test registry: where the data path
 * comes from, the label defaults and overrides, the user's recently used list, a value of the
 * wrong type, and the reset. Each test writes values with the fixture's WriteRegistry, calls a
 * reader with FRec and FReg, and checks the fields. The loops reuse one FRec across their cases,
 * so each case relies on the reader overwriting what the previous case left.
 */
#include "settings/OstraneRec.h"

#include "SettingsFixture.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// Adds a program folder under the test folder and one record for the tests to fill.
class OstraneRecTest : public TSettingsFixture {
protected:
    // Passed as the program's folder to ReadOstraneConfig; the data path test creates it as a real
    // folder.
    QString FExe = FDir.filePath(QStringLiteral("tools/varnel"));
    TOstraneRec FRec;
};

// In the expected order, a DATAPATH folder holding System wins and comes back without a trailing
// slash or backslash. Next comes FExe when it holds System, then FExe + "/.." when only the parent
// has System. With no System anywhere, the result is FExe.
TEST_F(OstraneRecTest, DataPathSearchesThreePlaces) {
    const QString space = FDir.filePath(QStringLiteral("estimates"));
    const struct {
        const char* label;
        QString dataPathValue; // empty: no DATAPATH value
        QStringList systemFolders;
        QString expected;
        // Case two spells the folder "SYSTEM" and still expects the registry path, so the folder
        // name is matched without regard to case.
        QString systemName = QStringLiteral("System");
    } cases[] = {
        {"registry path", space + u'/', {space, FExe}, space},
        {"registry path whose folder is spelled otherwise", space, {space, FExe}, space, "SYSTEM"},
        {"registry path of another form", space + u'\\', {space}, space},
        {"executable's folder", space, {FExe, FDir.filePath(QStringLiteral("tools"))}, FExe},
        {"its parent, unshortened",
         {},
         {FDir.filePath(QStringLiteral("tools"))},
         FExe + QStringLiteral("/..")},
        {"none", space, {}, FExe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both folders are wiped each round, so a System folder left by an earlier case cannot
        // satisfy a later lookup.
        QDir(space).removeRecursively();
        QDir(FDir.filePath(QStringLiteral("tools"))).removeRecursively();
        // Removing tools also removed FExe, so it is made again before the System folders go in.
        QDir().mkpath(FExe);
        for (const QString& folder : c.systemFolders)
            QDir().mkpath(folder + u'/' + c.systemName);
        QString values = QStringLiteral("[OST\\SYSTEM]\n\"LASTUSER\"=\"ann\"\n");
        if (!c.dataPathValue.isEmpty())
            values += QStringLiteral("\"DATAPATH\"=\"%1\"\n")
                          .arg(QString(c.dataPathValue).replace(u'\\', QStringLiteral("\\\\")));
        WriteRegistry(values);
        ReadOstraneConfig(FRec, FReg, FExe);
        EXPECT_EQ(FRec.DataPath, c.expected);
        EXPECT_EQ(FRec.UserName, "ann");
    }
}

// With no Labels values written, every label must come back as its default.
TEST_F(OstraneRecTest, LabelDefaults) {
    ReadLabels(FRec.Labels, FReg);
    const TLabelRec& l = FRec.Labels;
    // Copies a label array through its begin and end so the whole array compares as one list.
    auto all = [](const auto& items) { return QStringList(items.begin(), items.end()); };
    EXPECT_EQ(all(l.Alteration), (QStringList{"Phase", "Revision", "Phase2", "Revision2"}));
    EXPECT_EQ(all(l.BidResult),
              (QStringList{"Bid Lists", "Sub-Contracts", "Allowances", "Gen Conditions"}));
    EXPECT_EQ(all(l.Contact), (QStringList{"Contact1", "Contact2", "Contact3", "Contact4"}));
    EXPECT_EQ(all(l.General),
              (QStringList{"Qty", "Width", "Height", "Depth", "Comment", "Reference"}));
    EXPECT_EQ(all(l.Location), (QStringList{"Location", "Drawing", "Section", "Scope"}));
    EXPECT_EQ(all(l.Mile), (QStringList{"Mile1", "Mile2", "Mile3", "Mile4", "Mile5", "Mile6",
                                        "Mile7", "Mile8"}));
    // Mile is one-based, so index 3 gives the third default.
    EXPECT_EQ(l.Mile[3], "Mile3");
    EXPECT_EQ((QStringList{l.Markup1, l.Markup2, l.Material1, l.Material2, l.Labor1, l.Labor2}),
              (QStringList{"Markup", "Profit", "Direct", "InDirect", "Direct", "InDirect"}));
    // Mile has eight entries indexed 1 to 8, so both 9 and 0 are out of range.
    EXPECT_THROW((void)l.Mile[9], std::out_of_range);
    EXPECT_THROW((void)l.Mile[0], std::out_of_range);
}

// An equal pair gets "1" appended to its second label: "Direct" twice becomes "Direct1", and two
// empty labels leave Labor2 as "1". "Hours" and "HOURS" stay as they are, so the comparison is
// case-sensitive. Case two expects the Material pair back at its defaults, so an unwritten value
// gives the default rather than what the record held.
TEST_F(OstraneRecTest, PairedLabelsAreMadeToDiffer) {
    const struct {
        const char* values;
        const char* material1;
        const char* material2;
        const char* labor1;
        const char* labor2;
    } cases[] = {
        {"\"Material1\"=\"Direct\"\n\"Material2\"=\"Direct\"\n", "Direct", "Direct1", "Direct",
         "InDirect"},
        {"\"Labor1\"=\"Hours\"\n\"Labor2\"=\"HOURS\"\n", "Direct", "InDirect", "Hours", "HOURS"},
        {"\"Labor1\"=\"\"\n\"Labor2\"=\"\"\n\"Mile2\"=\"Rough-in\"\n", "Direct", "InDirect", "",
         "1"},
    };
    for (const auto& c : cases) {
        WriteRegistry(QStringLiteral("[OST\\Labels]\n") + QString::fromUtf8(c.values));
        ReadLabels(FRec.Labels, FReg);
        EXPECT_EQ(FRec.Labels.Material1, c.material1);
        EXPECT_EQ(FRec.Labels.Material2, c.material2);
        EXPECT_EQ(FRec.Labels.Labor1, c.labor1);
        EXPECT_EQ(FRec.Labels.Labor2, c.labor2);
    }
    // Mile2 was written in the last case only, and it lands at one-based index 2.
    EXPECT_EQ(FRec.Labels.Mile[2], "Rough-in");
}

// Only ann's list is read, and the user name "ANN" matches it without regard to case, as "mru3"
// matches MRU3. MRU6 lies past the five slots, bob's MRU2 is ignored, and the stale second slot is
// cleared.
TEST_F(OstraneRecTest, FillMRUReadsTheUsersList) {
    WriteRegistry(QStringLiteral("[OST\\USERS\\ann\\MRULIST]\n\"MRU1\"=\"Clinic\"\n"
                                 "\"mru3\"=\"School\"\n\"MRU6\"=\"too far\"\n"
                                 "[OST\\USERS\\bob\\MRULIST]\n\"MRU2\"=\"Other\"\n"));
    FRec.MRU[2] = QStringLiteral("stale");
    FRec.UserName = QStringLiteral("ANN");
    FillMRU(FRec, FReg);
    EXPECT_EQ(QStringList(FRec.MRU.begin(), FRec.MRU.end()),
              (QStringList{"Clinic", "", "School", "", ""}));
    // FillMRU also appends a line to DEBUG.LOG in the home folder, and that line ends with its
    // name.
    EXPECT_TRUE(QString::fromUtf8(ReadTestFile(FHome + QStringLiteral("/DEBUG.LOG")))
                    .endsWith(QStringLiteral("]  FillMRU\n")));
}

// The DWORD value aborts the read with a std::runtime_error. DATAPATH, read before it, is kept as
// read, and UserName keeps its earlier value.
TEST_F(OstraneRecTest, AValueThatIsNotTextStopsTheRead) {
    WriteRegistry(
        QStringLiteral("[OST\\SYSTEM]\n\"DATAPATH\"=\"/x\"\n\"LASTUSER\"=dword:00000001\n"));
    FRec.UserName = QStringLiteral("before");
    try {
        ReadOstraneConfig(FRec, FReg, FExe);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'LASTUSER'");
    }
    EXPECT_EQ(FRec.DataPath, "/x");
    EXPECT_EQ(FRec.UserName, "before");
}

// Every text field, the MRU slots and ProjectOpen are cleared, and SystemName gets its fixed
// value. ProjectShortName and the labels survive.
TEST_F(OstraneRecTest, InitOstraneRecResetsAllButTheShortNameAndLabels) {
    FRec.DataPath = FRec.UserName = FRec.FullName = FRec.Title = FRec.Mobile = FRec.Email =
        QStringLiteral("x");
    FRec.MRU[5] = FRec.ProjectTitle = FRec.ProjectPath = QStringLiteral("x");
    FRec.ProjectShortName = QStringLiteral("P100");
    FRec.ProjectOpen = true;
    FRec.Labels.Labor1 = QStringLiteral("Hours");
    InitOstraneRec(FRec);
    EXPECT_EQ((QStringList{FRec.DataPath, FRec.UserName, FRec.FullName, FRec.Title, FRec.Mobile,
                           FRec.Email, FRec.ProjectTitle, FRec.ProjectPath}),
              QStringList(8, QString()));
    EXPECT_EQ(FRec.MRU, (TOneBasedArray<QString, 5>{}));
    EXPECT_EQ(FRec.SystemName, "OstraneSystem");
    EXPECT_EQ(FRec.ProjectShortName, "P100");
    EXPECT_FALSE(FRec.ProjectOpen);
    EXPECT_EQ(FRec.Labels.Labor1, "Hours");
}

} // namespace
