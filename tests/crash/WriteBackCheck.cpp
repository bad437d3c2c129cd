// write-back-check BEFORE AFTER MILESTONE
//
// Holds a line-item table that a write-back was writing when it was killed
// (AFTER) against a copy of it taken before (BEFORE). Our reader must
// validate AFTER's whole chain and decode every value, pxlib must read the
// same bytes for every record, no record may have moved, and every field must
// either keep its old bytes or be wholly written: MILESTONE (M1..M8) the
// value 1, REFERENCE a whole reference text padded with zeros. Prints the
// counts as `records=N marked=N milestone-only=N reference-only=N
// untouched=N`; any breach is printed on standard error and ends with status 1.
#include "db/format/DBEngineError.h"
#include "db/format/ParadoxTable.h"
#include "support/PxlibTable.h"

#include <QRegularExpression>

#include <cstdio>

namespace {

struct TRecords {
    std::vector<std::vector<std::uint8_t>> Bytes;
    std::vector<qint64> Offsets;
};

TRecords Records(const TParadoxTable& table, bool decode) {
    TRecords records;
    table.ForEachRecord([&](const TRecordView& record) {
        records.Bytes.emplace_back(record.Bytes().begin(), record.Bytes().end());
        records.Offsets.push_back(record.Position().Offset);
        for (int f = 0; decode && f < static_cast<int>(table.Fields().size()); ++f)
            record.Value(f);
        return true;
    });
    return records;
}

int Check(const char* beforeFile, const char* afterFile, const QString& milestone) {
    int breaches = 0;
    const auto breach = [&](const QString& what) {
        std::fprintf(stderr, "write-back-check: %s\n", qPrintable(what));
        ++breaches;
    };
    const auto before = TParadoxTable::Open(beforeFile, 1252, TFileEnv::Default());
    const auto after = TParadoxTable::Open(afterFile, 1252, TFileEnv::Default());
    after->Validate();
    const TRecords old = Records(*before, false);
    const TRecords now = Records(*after, true);
    if (now.Offsets != old.Offsets) {
        breach(QStringLiteral("the records are not where they were"));
        return 1;
    }
    const TPxlibTable pxlib = PxlibRead(afterFile);
    if (!pxlib.Opened || pxlib.Records != now.Bytes)
        breach(QStringLiteral("pxlib reads other records than ours: ") + pxlib.Errors);

    const int mark = after->FieldIndex(milestone);
    const int reference = after->FieldIndex(QStringLiteral("REFERENCE"));
    if (mark < 0 || reference < 0) {
        breach(QStringLiteral("no field %1 or REFERENCE").arg(milestone));
        return 1;
    }
    static const QRegularExpression referenceText(
        QStringLiteral("^Horvane: \\S+ \\d{1,2}, \\d{4} - \\d\\d:\\d\\d$"));
    int counts[2][2] = {};
    for (std::size_t r = 0; r < now.Bytes.size(); ++r) {
        bool changed[2] = {false, false};
        const TRecordView record(*after, now.Bytes[r], {});
        const TRecordView was(*before, old.Bytes[r], {});
        for (int f = 0; f < static_cast<int>(after->Fields().size()); ++f) {
            const auto bytes = record.FieldBytes(f);
            const auto oldBytes = was.FieldBytes(f);
            if (std::equal(bytes.begin(), bytes.end(), oldBytes.begin(), oldBytes.end()))
                continue;
            const QString where = QStringLiteral("record %1, field %2")
                                      .arg(r + 1)
                                      .arg(after->Fields()[static_cast<std::size_t>(f)].Name);
            if (f == mark) {
                changed[0] = true;
                if (record.Value(f) != TValue(qint64{1}))
                    breach(where + QStringLiteral(": not the milestone mark 1"));
            } else if (f == reference) {
                changed[1] = true;
                const TValue value = record.Value(f);
                const QString* text = std::get_if<QString>(&value);
                QByteArray whole = text ? text->toLatin1() : QByteArray();
                whole.append(static_cast<qsizetype>(bytes.size()) - whole.size(), '\0');
                if (!text || !referenceText.match(*text).hasMatch() ||
                    !std::equal(bytes.begin(), bytes.end(), whole.begin(), whole.end()))
                    breach(where + QStringLiteral(": not a whole reference text"));
            } else {
                breach(where + QStringLiteral(": changed, though the write-back never writes it"));
            }
        }
        ++counts[changed[0]][changed[1]];
    }
    std::printf("records=%zu marked=%d milestone-only=%d reference-only=%d untouched=%d\n",
                now.Bytes.size(), counts[1][1], counts[1][0], counts[0][1], counts[0][0]);
    return breaches ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write-back-check BEFORE AFTER MILESTONE\n");
        return 2;
    }
    try {
        return Check(argv[1], argv[2], QString::fromUtf8(argv[3]));
    } catch (const EDBEngineError& error) {
        std::fprintf(stderr, "write-back-check: %s\n", qPrintable(error.Message()));
        return 1;
    }
}
