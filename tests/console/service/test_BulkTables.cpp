// The bulk engine's definition tables and records, read from the fixture
// definition files of the multi map and the voice map.
#include "model/CMidiFormat.h"
#include "model/CBulk.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fixture directory is joined to the KELVA_SOURCE_DIR macro at compile time. Its trailing
// slash lets fixture() append a relative file name directly.
const char kFixtures[] = KELVA_SOURCE_DIR "/tests/console/model/fixtures/map/VOZIVUDI/RX1_2/";

// Returns the voice map's definition, from its subfolder, or the multi map's. A file that cannot
// be opened yields an empty array, so the Tables built from it report loaded as false instead of
// the test stopping here.
QByteArray fixture(bool voice)
{
    QFile f(QString::fromLatin1(kFixtures) + (voice ? "RX1_2(Voice)/VERX1_2.tpm" : "MERX1_2.tpm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tables of one definition text, each in a file of its own.
class Tables
{
public:
    // Writes the text to def.tpm in a fresh temporary directory and reads the MIDI format from it.
    // It then points the engine at that format through InitSet and reads the bulk tables from the
    // same file. The && skips bulk.MakeList when the format failed. A failed or short write
    // returns early, which leaves loaded false.
    explicit Tables(const QByteArray &text)
    {
        const QString path = m_dir.path() + "/def.tpm";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return;
        f.close();
        m_formatOk = m_format.MakeList(path);
        bulk.InitSet(nullptr, nullptr, nullptr, &m_format);
        loaded = m_formatOk && bulk.MakeList(path);
    }

    // Public so tests reach the engine directly; the constructor gives it a pointer to m_format.
    CBulk bulk;
    bool loaded = false;

private:
    // Each Tables object owns its own directory, so every case reads its own def.tpm, and the file
    // goes with the object.
    QTemporaryDir m_dir;
    CMidiFormat m_format;
    bool m_formatOk = false;
};

// Decodes hex text into raw bytes for comparison with table addresses, for example "370F00" into
// the three bytes 0x37 0x0F 0x00.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(BulkTables, MultiMapTables)
{
    Tables t(fixture(false));
    ASSERT_TRUE(t.loaded);
    CBulk &b = t.bulk;

    EXPECT_EQ(b.GetBulkReqTimeOut(), 3000);
    EXPECT_EQ(b.GetBulkReqWaitTime(), 20);
    ASSERT_EQ(b.GetBulkReqCategorySize(), 1);
    EXPECT_EQ(b.GetBulkReqCategoryName(0), "Multi");
    // An index past the single category gives an empty name rather than failing.
    EXPECT_EQ(b.GetBulkReqCategoryName(1), "");
    const BULKREQ req = b.GetBulkReqInfo(0);
    ASSERT_EQ(req.rangeNum, 2);
    EXPECT_TRUE(req.ranges.at(0).header);
    EXPECT_FALSE(req.ranges.at(1).header);
    EXPECT_EQ(req.ranges.at(1).end, hex("370F00"));
    // The header range counts once, and the second range, whose addresses run from 370000 to
    // 370F00 in steps of the middle byte, adds 16.
    EXPECT_EQ(b.GetBulkReqTotalNum(0), 1 + 16);

    const HEADERCTR header = b.GetHeaderInfo(0);
    EXPECT_EQ(header.adrs, hex("0E0000"));
    EXPECT_EQ(b.GetHooterInfo(0).adrs, hex("0F0000"));

    ASSERT_EQ(b.GetBulkOutCategorySize(), 1);
    EXPECT_EQ(b.GetBulkOutCategoryName(0), "Multi");
    EXPECT_EQ(b.GetBulkOutItemNum(0), 2);
    const BULKOUTITEM part = b.GetBulkOutItemInfo(0, 1);
    EXPECT_EQ(part.blkSize, 16);
    EXPECT_FALSE(part.BulkControlSend);
    EXPECT_TRUE(b.GetBulkOutItemInfo(0, 0).BulkControlSend); // absent: set
    EXPECT_TRUE(b.IsBulkHeader(0, 0));
    EXPECT_FALSE(b.IsBulkHeader(0, 1)); // header address begins with FF
    EXPECT_EQ(b.GetBulkOutNum(0, 0), 3);
    EXPECT_EQ(b.GetBulkOutHdrNum(0, 1), 0);
    EXPECT_EQ(b.GetBulkOutTotalNum(0), 3);

    // n = -1 selects the current-voice list, whose parameter-change rows are
    // the second occurrences of "0" and "1" (the only "1" stands for both).
    BULKOUTITEM current;
    ASSERT_TRUE(b.GetBulkOutItemInfo(-1, 0, current));
    EXPECT_EQ(current.LibCateNo, -1);
    ASSERT_EQ(current.prmChngNum, 2);
    EXPECT_EQ(current.ranges.at(0).base, hex("360000"));
    EXPECT_EQ(current.prmChngRanges.at(0).base, hex("360010"));
    EXPECT_EQ(current.prmChngRanges.at(1).base, hex("360011"));
    // Index 1 lies past the only current-voice item, so this overload returns false.
    EXPECT_FALSE(b.GetBulkOutItemInfo(-1, 1, current));
    EXPECT_EQ(b.GetBulkOutEditBuffItemInfo(0).blkSize, 1);

    ASSERT_EQ(b.GetEditBuffSelSize(), 1);
    EXPECT_EQ(b.GetEditBuffSelMode(), 0);
    const EDITBUFFSEL sel = b.GetEditBuffSelInfo(0);
    EXPECT_EQ(sel.waitTime, 5);
    ASSERT_EQ(sel.entries.size(), 2);
    EXPECT_EQ(sel.entries.at(0).number, -1); // four tokens
    EXPECT_EQ(sel.entries.at(0).data, hex("05"));
    EXPECT_EQ(sel.entries.at(1).number, 2);

    // No multiple_bulk_control: one empty storage row per bulk-out category.
    EXPECT_FALSE(b.IsBulkStrageHeader(0));
    EXPECT_FALSE(b.IsBulkStrageFooter(0));
    EXPECT_FALSE(b.IsPresetMode()); // common_info without preset_mode
    EXPECT_EQ(b.GetPresetBulkReqCategorySize(), 0);
}

// The appended section uses the same CRLF line ends as the fixture. It gives category 0 a
// storage-header row and sets the multiple-bulk wait time.
TEST(BulkTables, VoiceMapTablesWithPresetsAndStorageRows)
{
    QByteArray text = fixture(true);
    text += "[multiple_bulk_control]\r\nWaitTime=40\r\nheader0=0,0E0000,000000,000700,2\r\n";
    Tables t(text);
    ASSERT_TRUE(t.loaded);
    CBulk &b = t.bulk;
    EXPECT_EQ(b.GetBulkOutTotalNum(0), (2 + 2) * 8);
    EXPECT_EQ(b.GetBulkReqTotalNum(0), 8);
    EXPECT_EQ(b.GetEditBuffSelMode(), 1);

    EXPECT_EQ(b.GetMultipleBulkWaitTime(), 40);
    EXPECT_TRUE(b.IsBulkStrageHeader(0));
    EXPECT_FALSE(b.IsBulkStrageFooter(0));
    // From "header0=0,0E0000,000000,000700,2" the trailing 2 comes back as numPos, and the fourth
    // field, 000700, comes back as high.
    EXPECT_EQ(b.GetBulkStrageHeaderInfo(0).numPos, 2);
    EXPECT_EQ(b.GetBulkStrageHeaderInfo(0).high, hex("000700"));
    // Only category 0 was given a header row.
    EXPECT_FALSE(b.IsBulkStrageHeader(1));

    EXPECT_TRUE(b.IsPresetMode());
    EXPECT_EQ(b.GetPresetFile(), "Presets.txt");
    EXPECT_EQ(b.GetExplanationNo(), 4);
    EXPECT_EQ(b.GetPresetBulkReqTimeOut(), 500);
    ASSERT_EQ(b.GetPresetBulkReqCategorySize(), 1);
    EXPECT_EQ(b.GetPresetBulkReqInfo(0).name, "Preset");
    EXPECT_EQ(b.GetPresetVoiceBulkReqTotalNum(0), 4);
}

// Each case swaps one substring of the multi fixture, either breaking a required section or key,
// or leaving out or adding an optional part. The loads field records whether loading must still
// succeed.
TEST(BulkTables, RequiredTablesAndOptionalParts)
{
    struct Case
    {
        const char *name;
        QByteArray from;
        QByteArray to;
        bool loads;
    };
    const Case cases[] = {
        {"no header", "[header]", "[x]", false},
        {"no hooter", "[hooter]", "[x]", false},
        {"no request list", "[bulk_req_list]", "[x]", false},
        {"request without name", "name=Multi", "nom=Multi", false},
        {"request range missing", "1=0,370000,370000,370F00,0", "9=0", false},
        {"no bulk-out list", "[bulk_out_list]", "[x]", false},
        {"no bulk-out item list", "[bulk_out_item_list]", "[x]", false},
        {"item without LibCateNo", "LibCateNo=0\r\nBulkControlSend", "BulkControlSend", false},
        {"item without blkSize", "blkSize=16", "size16=16", false},
        {"no current list", "[bulk_out_current_list]", "[x]", false},
        {"no selection list", "[EditBuffSelPrmChngList]", "[x]", false},
        {"selection type without address", "0=0,360010,1,05", "0=1,360010,1,05", false},
        {"selection without waitTime", "waitTime=5", "wait=5", false},
        {"current item without parameter rows", "ParameterChangeSize=2", "Other=2", true},
        {"preset mode without preset_info", "part_mode=0", "preset_mode=1", true},
    };
    for (const Case &c : cases) {
        // Names the case in any failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        QByteArray text = fixture(false);
        // Makes sure every case really alters the text. Without this check, a no-op replace would
        // let a case that expects loading to succeed pass without testing anything.
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        Tables t(text);
        EXPECT_EQ(t.loaded, c.loads);
    }
}

// Each signal must resolve by its exact signature text to a signal method. The indices must also
// rise in the listed order, so declaration order is checked as well.
TEST(BulkTables, SignalsKeepTheirSignatureTexts)
{
    CBulk bulk;
    // A default-constructed engine has no QObject parent.
    EXPECT_EQ(bulk.parent(), nullptr);
    const QMetaObject *mo = bulk.metaObject();
    const char *const signatures[] = {"bulkRcvProgressChanged(int)", "bulkSendProgressChanged(int,int)",
                                      "bulkRcvErrorOccurred(int)", "identityReplyRecieved()", "bulkRecieved()"};
    // Starts below any valid index, so the first signature only has to resolve.
    int previous = -1;
    for (const char *s : signatures) {
        const int index = mo->indexOfSignal(s);
        ASSERT_GE(index, 0) << s;
        EXPECT_EQ(mo->method(index).methodType(), QMetaMethod::Signal);
        EXPECT_GT(index, previous) << "declaration order";
        previous = index;
    }
}
