// The bank table read from "parts.ini": rows, lookups by bank select pair and
// the voice names it composes from the voice map.
#include "service/CVoiceBanks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <utility>

namespace {

// A voice map with three library categories; records which category reads happen.
class FakeVoiceMap : public IVoiceBankSource
{
public:
    int libCategoryCount() const override { return 3; }
    void libCategoryInfo(int category, int &libTemplate, int &voiceCount) const override
    {
        EXPECT_GE(category, 0);
        EXPECT_LT(category, 3);
        libTemplate = 10 + category;
        voiceCount = category == 2 ? 0 : 4;
    }
    QString libItemName(int libTemplate, short category, int row, int voice) const override
    {
        return QStringLiteral("t%1c%2r%3v%4").arg(libTemplate).arg(category).arg(row).arg(voice);
    }
    QString strTblKeyData(unsigned int table, unsigned int value) const override
    {
        return QStringLiteral("S%1:%2").arg(table).arg(value);
    }
};

// Writes a data folder with parts.ini under its own temporary folder (the
// definition-file cache never reads a path twice).
class VoiceBanksTest : public ::testing::Test
{
protected:
    QString moduleWith(const QByteArray &partsIni)
    {
        auto dir = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(dir->isValid());
        const QString folder = dir->path() + QStringLiteral("/VOZIVUDI/RX1_2");
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/parts.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(partsIni);
        const QString path = dir->path();
        m_dirs.push_back(std::move(dir));
        return path;
    }

    FakeVoiceMap m_map;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

const QByteArray kParts =
    "; bank table\r\n"
    "[VoiceSelectType0]\r\n"
    "CategoryNum=7\r\n"
    "1=1,User Bank,USR,1,63,0\r\n"
    "2=2,,A,1,0,0,1\r\n"
    "3=0,Preset One,PR1,4,0,2\r\n"
    "4=1,Too,Few,1,2\r\n"
    "6=1,Shadow,SHD,0,63,0\r\n"
    "7=0,Far Table,FAR,9,8,9\n"
    "8=0,Beyond,BYD,0,5,5\r\n";

TEST_F(VoiceBanksTest, ReadsRowsInFileOrder)
{
    CVoiceBanks banks;
    ASSERT_TRUE(banks.InitSettings(&m_map, moduleWith(kParts)));
    // Row 4 has five tokens, row 5 is missing and row 8 lies beyond CategoryNum.
    ASSERT_EQ(banks.count(), 5);

    const struct
    {
        int kind;
        const char *longName, *shortName;
        int tableId, msb, lsb;
    } expected[] = {
        {1, "User Bank", "USR", 1, 63, 0},
        // An empty token is dropped before the tokens are counted.
        {2, "A", "1", 0, 0, 1},
        {0, "Preset One", "PR1", 4, 0, 2},
        {1, "Shadow", "SHD", 0, 63, 0},
        // Without a carriage return the line feed stays on the last token.
        {0, "Far Table", "FAR", 9, 8, 9},
    };
    for (int row = 0; row < 5; ++row) {
        int kind = -1, msb = -1, lsb = -1, tableId = -1;
        QString shortName, longName;
        ASSERT_TRUE(banks.GetBankByID(row, kind, msb, lsb, shortName, longName, &tableId)) << row;
        EXPECT_EQ(kind, expected[row].kind) << row;
        EXPECT_EQ(longName, QString::fromLatin1(expected[row].longName)) << row;
        EXPECT_EQ(shortName, QString::fromLatin1(expected[row].shortName)) << row;
        EXPECT_EQ(tableId, expected[row].tableId) << row;
        EXPECT_EQ(msb, expected[row].msb) << row;
        EXPECT_EQ(lsb, expected[row].lsb) << row;
    }

    int kind = 77;
    int msb = 77, lsb = 77;
    QString shortName = QStringLiteral("x"), longName = QStringLiteral("y");
    EXPECT_FALSE(banks.GetBankByID(5, kind, msb, lsb, shortName, longName, nullptr));
    EXPECT_TRUE(shortName.isEmpty());
    EXPECT_EQ(longName, QStringLiteral("y"));
    EXPECT_EQ(kind, 77);
    EXPECT_FALSE(banks.GetBankByID(-1, kind, msb, lsb, shortName, longName, nullptr));
}

TEST_F(VoiceBanksTest, LookupsByPairFindTheFirstRow)
{
    CVoiceBanks banks;
    ASSERT_TRUE(banks.InitSettings(&m_map, moduleWith(kParts)));

    int tableId = -1;
    ASSERT_TRUE(banks.GetBankTableID(63, 0, tableId));
    EXPECT_EQ(tableId, 1); // "USR", not the later "SHD" with the same pair
    QString name;
    int row = -1;
    ASSERT_TRUE(banks.GetBankNameID(63, 0, name, row));
    EXPECT_EQ(name, QStringLiteral("USR"));
    EXPECT_EQ(row, 0);
    ASSERT_TRUE(banks.GetBankNameID(0, 1, name, row));
    EXPECT_EQ(name, QStringLiteral("1"));
    EXPECT_EQ(row, 1);

    name = QStringLiteral("stale");
    EXPECT_FALSE(banks.GetBankNameID(1, 1, name, row));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(row, banks.count());
    tableId = 42;
    EXPECT_FALSE(banks.GetBankTableID(1, 1, tableId));
    EXPECT_EQ(tableId, 42);
}

TEST_F(VoiceBanksTest, VoiceNamesAndCounts)
{
    CVoiceBanks banks;
    ASSERT_TRUE(banks.InitSettings(&m_map, moduleWith(kParts)));

    // User bank: library items 1, 2 and 0 of the category's template, each with a blank.
    QString name;
    ASSERT_TRUE(banks.GetVoiceName(63, 0, 3, name));
    EXPECT_EQ(name, QStringLiteral("t11c1r1v3 t11c1r2v3 t11c1r0v3 "));
    EXPECT_FALSE(banks.GetVoiceName(63, 0, 4, name));
    EXPECT_TRUE(name.isEmpty());
    ASSERT_TRUE(banks.GetVoiceNameShort(63, 0, 2, name));
    EXPECT_EQ(name, QStringLiteral("t11c1r0v2"));
    EXPECT_FALSE(banks.GetVoiceNameShort(63, 0, 4, name));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(banks.GetNumVoices(63, 0), 4);

    // Preset bank: the program number, right-aligned in three places, then the string table.
    ASSERT_TRUE(banks.GetVoiceName(0, 2, 0, name));
    EXPECT_EQ(name, QStringLiteral("  1 S4:0"));
    ASSERT_TRUE(banks.GetVoiceName(0, 2, 127, name));
    EXPECT_EQ(name, QStringLiteral("128 S4:127"));

    // A preset bank's table id that is no category of the voice library is never read as one.
    EXPECT_EQ(banks.GetNumVoices(0, 2), 0);
    EXPECT_FALSE(banks.GetVoiceNameShort(0, 2, 0, name));
    EXPECT_EQ(banks.GetNumVoices(8, 9), 0);
    // Unknown pair.
    EXPECT_EQ(banks.GetNumVoices(1, 1), 0);
    name = QStringLiteral("stale");
    EXPECT_FALSE(banks.GetVoiceName(1, 1, 0, name));
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(VoiceBanksTest, FailedLoadKeepsPreviousRows)
{
    CVoiceBanks banks;
    ASSERT_TRUE(banks.InitSettings(&m_map, moduleWith(kParts)));
    ASSERT_EQ(banks.count(), 5);

    const QByteArray noCount = "[VoiceSelectType0]\r\n1=1,User Bank,USR,1,63,0\r\n";
    const QByteArray noSection = "[VoiceSelectType1]\r\nCategoryNum=1\r\n1=1,User Bank,USR,1,63,0\r\n";
    EXPECT_FALSE(banks.InitSettings(&m_map, moduleWith(noCount)));
    EXPECT_FALSE(banks.InitSettings(&m_map, moduleWith(noSection)));
    QTemporaryDir empty;
    EXPECT_FALSE(banks.InitSettings(&m_map, empty.path()));
    EXPECT_EQ(banks.count(), 5);

    // A fresh table that never loaded answers every lookup with failure.
    CVoiceBanks none;
    EXPECT_FALSE(none.InitSettings(nullptr, empty.path()));
    QString name;
    int row = -1;
    EXPECT_FALSE(none.GetBankNameID(63, 0, name, row));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(none.GetNumVoices(63, 0), 0);
}

TEST_F(VoiceBanksTest, DamagedCountsAndNumbers)
{
    // A huge count is bounded by the file; numbers read as "%d" does.
    const QByteArray parts = "[VoiceSelectType0]\r\n"
                             "CategoryNum=2147483647\r\n"
                             "1=x,Name,N, 12abc ,-3,99999999999\r\n"
                             "2=1,No Map,NM,0,1,1\r\n";
    CVoiceBanks banks;
    ASSERT_TRUE(banks.InitSettings(nullptr, moduleWith(parts)));
    ASSERT_EQ(banks.count(), 2);
    int kind = -1, msb = -1, lsb = -1, tableId = -1;
    QString shortName, longName;
    ASSERT_TRUE(banks.GetBankByID(0, kind, msb, lsb, shortName, longName, &tableId));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(tableId, 12);
    EXPECT_EQ(msb, -3);
    EXPECT_EQ(lsb, 0);

    // Without a voice map the voice lookups fail rather than crash.
    QString name;
    EXPECT_FALSE(banks.GetVoiceName(1, 1, 0, name));
    EXPECT_FALSE(banks.GetVoiceNameShort(1, 1, 0, name));
    EXPECT_EQ(banks.GetNumVoices(1, 1), 0);
}

TEST(VoiceBanksReference, ReferenceDataFolderLoads)
{
    const QString module = QStringLiteral(KELVA_DATA_DIR);
    ASSERT_TRUE(QFileInfo::exists(module + QStringLiteral("/VOZIVUDI/RX1_2/parts.ini")))
        << "reference data folder has no parts.ini";
    CVoiceBanks banks;
    ASSERT_TRUE(banks.InitSettings(nullptr, module));
    EXPECT_GT(banks.count(), 0);
    for (int row = 0; row < banks.count(); ++row) {
        int kind = 0, msb = 0, lsb = 0, tableId = 0;
        QString shortName, longName;
        ASSERT_TRUE(banks.GetBankByID(row, kind, msb, lsb, shortName, longName, &tableId));
        EXPECT_FALSE(shortName.isEmpty()) << row;
        EXPECT_GE(msb, 0) << row;
        EXPECT_LE(msb, 127) << row;
        EXPECT_GE(lsb, 0) << row;
        EXPECT_LE(lsb, 127) << row;
    }
}

} // namespace
