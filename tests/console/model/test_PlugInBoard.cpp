// Plug-in boards: finding and reading the board files, their voice lists,
// block substitution by the selected board, the board texts and the edit
// buffer of the boards' blocks.
#include "MapFixture.h"

#include "model/CPlugInBoardBlk.h"
#include "model/CPrmCtrl.h"
#include "model/CVceMem.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using MapFixture::Folder;
using MapFixture::hex;

namespace {

uchar *u(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// A board whose "Common" block has the map block's shape: its reverb is
// shown through the board's table (style 500), its chorus starts at init.
QByteArray boardFile(const char *name, int msb, const char *voiceFile, const char *init, const char *padding = "")
{
    QByteArray text = QByteArray("[PlugInBorad]\nName=") + name + "\nMSB=" + QByteArray::number(msb)
        + "\nLSB=0\nProductNo=20\nVoiceFile=" + voiceFile
        + "\n\n[block_list]\nsize=1\n0=BoardCommon\n\n"
          "[BoardCommon]\nMemSize=4\nmidi=0\nadrsInfoSize=1\ninfo0=360000,36007F,000000,000000,4\n"
          "Name=Common\nBlkPrmSize=3\nsize=4\n"
          "0=360010,0,0,1,00,7F,11,0,500,-1,Board Reverb\n"
          "1=360011,0,1,1,00,7F," + init + ",0,0,-1,Board Chorus\n"
          "2=360060,0,2,2,00,FF,00,0,0,-1,Board Insert\n"
          "3=360061,0,2,2,00,FF,00,0,0,-1,Board Insert\n\n"
          "[DispStyleList]\nsize=1\n0=BoardTable\n\n"
          "[BoardTable]\nszPrm=1\nsize=2\n0=11," + name + " eleven\n1=11,never shown\n\n"
          "[AssignStyleList]\nsize=1\n0=0,3,0\n\n"
          "[AssignStyleDataList]\nsize=1\n0=BoardCode\n\n"
          "[BoardCode]\nprmSize=1\nsize=2\n0=00\n1=10\n";
    text += padding;
    return text;
}

const char kVoices[] = "[vce_list]\nsize=1\n0=80,Normal\n\n"
                       "[Normal]\ntype=0\nsize=2\n0=0,63,BankA\n1=64,127,BankB\n\n"
                       "[BankA]\ntype=2\nsize=2\n0=0,1,Grand\n1=70,2,Strings\n\n"
                       "[BankB]\ntype=2\nsize=1\n0=64,1,Organ\n";

class PlugInBoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(QDir().mkpath(plugIn()));
    }

    QString plugIn() const { return folder.path() + QStringLiteral("/VOZIVUDI/RX1_2/PlugIn"); }

    void put(const QString &name, const QByteArray &text)
    {
        QFile f(plugIn() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(text).replace("\n", "\r\n"));
    }

    // Board A (the larger file, so listed first) and board B.
    void twoBoards()
    {
        put(QStringLiteral("a.tpm"), boardFile("Board A", 100, "a.vcl", "21", ";padding to be the larger file\n"));
        put(QStringLiteral("b.TPM"), boardFile("Board B", 101, "b.vcl", "22"));
        put(QStringLiteral("a.vcl"), kVoices);
        put(QStringLiteral("b.vcl"), kVoices);
    }

    bool build()
    {
        map = std::make_unique<CPrmCtrl>();
        return map->CreatePrmCtrl(0);
    }

    QByteArray value(const char *address)
    {
        QByteArray a = hex(address);
        uchar out[8] = {};
        const int n = map->GetData(0, u(a), out);
        return QByteArray(reinterpret_cast<char *>(out), n).toHex();
    }

    QString text(const char *address, uchar byte)
    {
        QByteArray a = hex(address);
        uchar data[1] = {byte};
        QString t;
        return map->GetValToStr(0, u(a), data, t) ? t : QStringLiteral("(none)");
    }

    Folder folder;
    std::unique_ptr<CPrmCtrl> map;
};

} // namespace

TEST_F(PlugInBoardTest, BoardsAreListedLargestFirstWithTheirIdentity)
{
    twoBoards();
    QDir().mkpath(plugIn() + QStringLiteral("/folder.tpm")); // a folder is no board
    ASSERT_TRUE(build()) << map->GetLoadError().toStdString();
    ASSERT_EQ(map->GetPlugInBoardNum(), 2);
    EXPECT_TRUE(map->GetPlugInBoardBlk()->SkippedBoards().isEmpty());
    PLUGIN_BOARD_INFO info;
    ASSERT_TRUE(map->GetPlugInBoardInfo(0, info));
    EXPECT_EQ(info.name, "----------");
    ASSERT_TRUE(map->GetPlugInBoardInfo(1, info));
    EXPECT_EQ(info.name, "Board A");
    EXPECT_EQ(info.voiceFile, "a.vcl");
    ASSERT_TRUE(map->GetPlugInBoardInfo(2, info));
    EXPECT_EQ(info.name, "Board B");
    EXPECT_EQ(info.msb, 101);
    EXPECT_EQ(info.productNo, 20);
    EXPECT_FALSE(map->GetPlugInBoardInfo(3, info));
    CPlugInBoardBlk *boards = map->GetPlugInBoardBlk();
    EXPECT_EQ(boards->boardIdentifier2RTIdx(101 << 16 | 0 << 8 | 20), 2);
    EXPECT_EQ(boards->boardIdentifier2RTIdx(7), 0);
    // The map's board name table has a row per board.
    EXPECT_EQ(map->GetStrTblKeyData(1, 0x650014), "Board B");
    // The board keeps its own tables; the first row of a key stays.
    ASSERT_NE(boards->GetPlugInBoardData(0), nullptr);
    EXPECT_EQ(boards->GetPlugInBoardData(0)->dispTables.at(0).entries.value("11"), "Board A eleven");
    EXPECT_EQ(boards->GetPlugInBoardData(0)->assignStyles.GetStyleCount(), 1);
}

TEST_F(PlugInBoardTest, VoiceListsFollowTheirRangeSections)
{
    twoBoards();
    ASSERT_TRUE(build());
    const CPlugInBoardBlk *boards = map->GetPlugInBoardBlk();
    EXPECT_EQ(boards->GetMSBCount(0), 1);
    EXPECT_EQ(boards->GetMSB(0, 0), 80);
    EXPECT_EQ(boards->GetLSBCount(0, 80), 2);
    EXPECT_EQ(boards->GetLSB(0, 80, 1), 2);
    EXPECT_EQ(boards->GetLSBIndex(0, 80, 2), 1);
    EXPECT_EQ(boards->GetVoiceName(0, 80, 1, 0), "Grand");
    EXPECT_EQ(boards->GetVoiceName(0, 80, 1, 1), "Silence");
    EXPECT_EQ(boards->GetVoiceName(0, 80, 1, 64), "Organ");
    // Program 70 lies outside its range section's 0 to 63: its LSB exists,
    // every name of it is "Silence".
    EXPECT_EQ(boards->GetVoiceName(0, 80, 2, 70), "Silence");
    EXPECT_EQ(boards->GetVoiceName(0, 80, 5, 0), "Silent");
    EXPECT_EQ(boards->GetVoiceName(0, 81, 1, 0), "Silent");
    EXPECT_EQ(boards->GetVoiceName(7, 80, 1, 0), "Silent");
}

// A faulty board is left out with its reason; the others and the map load.
TEST_F(PlugInBoardTest, FaultyBoardsAreLeftOut)
{
    struct Case
    {
        const char *what;
        QByteArray board;
        QByteArray voices;
        const char *reason;
    };
    const QByteArray good = boardFile("Bad", 102, "bad.vcl", "21");
    // Fifteen levels of range sections, each naming the next three times:
    // 3^15 section reads if nothing stopped them.
    QByteArray fanOut = "[vce_list]\nsize=1\n0=80,L0\n";
    for (int level = 0; level < 15; ++level) {
        const QByteArray next = "0,127,L" + QByteArray::number(level + 1) + "\n";
        fanOut += "\n[L" + QByteArray::number(level) + "]\ntype=0\nsize=3\n0=" + next + "1=" + next + "2=" + next;
    }
    fanOut += "\n[L15]\ntype=2\nsize=1\n0=0,1,Grand\n";
    // A block of 255 groups, each one value repeated 65536 times at stride 0
    // over its second range (its first repeats once): a tiny memory, but
    // half a gigabyte of group tables.
    QByteArray wide = QByteArray(good).replace("size=1\n0=BoardCommon\n", "size=2\n0=BoardCommon\n1=BoardWide\n")
        + "\n[BoardWide]\nMemSize=1\nmidi=0\nadrsInfoSize=2\ninfo0=390000,39007F,000000,000000,1\n"
          "info1=3A0000,3AFFFF,000000,00FFFF,0\nName=Wide\nBlkPrmSize=255\nsize=255\n";
    for (int g = 0; g < 255; ++g)
        wide += QByteArray::number(g) + "=3A0000,1,0,1,00,7F,00,0,0,-1,G\n";
    const Case cases[] = {
        {"misspelt board section", QByteArray(good).replace("[PlugInBorad]", "[PlugInBoard]"), kVoices,
         "bad.tpm: no section [PlugInBorad]"},
        {"missing voice file", QByteArray(good).replace("VoiceFile=bad.vcl", "VoiceFile=gone.vcl"), kVoices,
         "/gone.vcl: the file is missing or cannot be read"},
        {"cyclic voice list", good, QByteArray(kVoices).replace("1=64,127,BankB", "1=64,127,Normal"),
         "bad.vcl [Normal]: the range sections lead back to it"},
        {"range sections that fan out", good, fanOut, "the range sections lead to more than 65536 rows"},
        {"unknown section type", good, QByteArray(kVoices).replace("[BankB]\ntype=2", "[BankB]\ntype=1"),
         "bad.vcl [BankB] type: section type 1 is neither 0 nor 2"},
        {"a board block of another shape", QByteArray(good).replace("MemSize=4", "MemSize=6"), kVoices,
         "bad.tpm [BoardCommon]: block \"Common\" has 6 bytes of memory, the map's block 4"},
        {"a board block of other ranges",
         QByteArray(good).replace("info0=360000,36007F,000000,000000,4", "info0=360000,36007E,000000,000000,4"),
         kVoices, "bad.tpm [BoardCommon]: block \"Common\" has range 0 differs from the map's block"},
        {"a board block whose group tables pass what a file's blocks may hold", wide, kVoices,
         "bad.tpm [BoardWide] row 8: the tables of 65536 repeats of a 1-byte value: 1966080 bytes, more than the "
         "1048469 left of the 16777216 that a file's blocks may hold"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder own;
        ASSERT_TRUE(own.ok());
        const QString dir = own.path() + QStringLiteral("/VOZIVUDI/RX1_2/PlugIn/");
        ASSERT_TRUE(QDir().mkpath(dir));
        const auto write = [&](const QString &name, const QByteArray &text) {
            QFile f(dir + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(text).replace("\n", "\r\n"));
        };
        write(QStringLiteral("bad.tpm"), c.board);
        write(QStringLiteral("bad.vcl"), c.voices);
        write(QStringLiteral("ok.tpm"), boardFile("Good", 100, "ok.vcl", "21"));
        write(QStringLiteral("ok.vcl"), kVoices);
        CPrmCtrl m;
        ASSERT_TRUE(m.CreatePrmCtrl(0)) << m.GetLoadError().toStdString();
        ASSERT_EQ(m.GetPlugInBoardNum(), 1);
        PLUGIN_BOARD_INFO info;
        ASSERT_TRUE(m.GetPlugInBoardInfo(1, info));
        EXPECT_EQ(info.name, "Good");
        const QStringList skipped = m.GetPlugInBoardBlk()->SkippedBoards();
        ASSERT_EQ(skipped.size(), 1);
        EXPECT_TRUE(skipped.first().endsWith(QLatin1String(c.reason))) << skipped.first().toStdString();
    }
}

TEST_F(PlugInBoardTest, NoFolderMeansNoBoards)
{
    ASSERT_TRUE(QDir(plugIn()).removeRecursively());
    ASSERT_TRUE(build()) << map->GetLoadError().toStdString();
    EXPECT_EQ(map->GetPlugInBoardNum(), 0);
    EXPECT_EQ(map->GetStrTblKeyNum(1), 1u); // the board name table holds its file row only
    QByteArray cache;
    EXPECT_FALSE(map->GetPlugInBoardBlk()->cacheEditBuffer(&cache));
}

// The selected board's blocks take the place of the map's blocks of their
// names at once; -1 gives the map its own blocks back.
TEST_F(PlugInBoardTest, SubstitutionFollowsTheSelection)
{
    twoBoards();
    ASSERT_TRUE(build());
    EXPECT_EQ(value("360011"), "06");
    EXPECT_EQ(text("360010", 0x11), "(none)");
    PRMINFO info;
    QByteArray reverb = hex("360010");

    map->SelectPlugInBoard(0, false);
    EXPECT_EQ(map->GetSelectedPlugInBoardNo(), 0);
    EXPECT_EQ(value("360011"), "21");
    EXPECT_EQ(text("360010", 0x11), "Board A eleven");
    ASSERT_TRUE(map->GetPrmInfo(0, u(reverb), info));
    EXPECT_EQ(info.name, "Board Reverb");

    map->SelectPlugInBoard(1, false);
    EXPECT_EQ(value("360011"), "22");
    EXPECT_EQ(text("360010", 0x11), "Board B eleven");

    // A write lands in the selected board's block, not the map's.
    bool linked = false;
    QByteArray chorus = hex("360011");
    uchar v[1] = {0x33};
    ASSERT_TRUE(map->SetData(0, u(chorus), v, linked, LINK_OFF, MIDI_OFF, false, 0));
    EXPECT_EQ(value("360011"), "33");

    map->SelectPlugInBoard(-1, false);
    EXPECT_EQ(value("360011"), "06");
    EXPECT_EQ(text("360010", 0x11), "(none)");
    ASSERT_TRUE(map->GetPrmInfo(0, u(reverb), info));
    EXPECT_EQ(info.name, "Reverb");
    map->SelectPlugInBoard(1, false);
    EXPECT_EQ(value("360011"), "33");
    map->InitPlugInBoardData();
    EXPECT_EQ(value("360011"), "22");
}

// Clearing the check of a checked board hands it the map's own values.
TEST_F(PlugInBoardTest, UncheckingABoardTakesTheMapsValues)
{
    twoBoards();
    ASSERT_TRUE(build());
    map->SelectPlugInBoard(-1, true);
    map->SelectPlugInBoard(0, false);
    EXPECT_EQ(value("360011"), "06");
    EXPECT_FALSE(map->GetBoardCheck());
}

TEST_F(PlugInBoardTest, BoardsEditBufferRoundTrip)
{
    twoBoards();
    ASSERT_TRUE(build());
    CPlugInBoardBlk *boards = map->GetPlugInBoardBlk();
    EXPECT_EQ(boards->GetTotalBlkSize(), 8);
    QByteArray saved;
    ASSERT_TRUE(boards->cacheEditBuffer(&saved));
    EXPECT_EQ(saved.toHex(), "1121000011220000");
    map->SelectPlugInBoard(0, false);
    bool linked = false;
    QByteArray chorus = hex("360011");
    uchar v[1] = {0x44};
    ASSERT_TRUE(map->SetData(0, u(chorus), v, linked, LINK_OFF, MIDI_OFF, false, 0));
    const QByteArray shorter = saved.left(7);
    EXPECT_FALSE(boards->restoreEditBuffer(&shorter));
    EXPECT_EQ(value("360011"), "44");
    ASSERT_TRUE(boards->restoreEditBuffer(&saved));
    EXPECT_EQ(value("360011"), "21");

    // The voice memory saves the boards' blocks after the edit buffer's
    // voice, and a restore clears the board selection first.
    CVceMem *vm = map->GetVceMem();
    QByteArray all;
    vm->cacheEditBuffer(&all, true);
    const int voiceSize = vm->GetVoiceMemCategoryAll(0).voiceSize;
    ASSERT_EQ(all.size(), voiceSize + 8);
    EXPECT_EQ(all.mid(voiceSize).toHex(), "1121000011220000");
    ASSERT_TRUE(map->SetData(0, u(chorus), v, linked, LINK_OFF, MIDI_OFF, false, 0));
    ASSERT_TRUE(vm->restoreEditBuffer(&all, true));
    EXPECT_EQ(map->GetSelectedPlugInBoardNo(), -1);
    map->SelectPlugInBoard(0, false);
    EXPECT_EQ(value("360011"), "21");
    // Saved without the boards, it no longer fits a restore with them.
    QByteArray voiceOnly;
    vm->cacheEditBuffer(&voiceOnly, false);
    EXPECT_FALSE(vm->restoreEditBuffer(&voiceOnly, true));
    EXPECT_EQ(map->GetSelectedPlugInBoardNo(), 0);
}
