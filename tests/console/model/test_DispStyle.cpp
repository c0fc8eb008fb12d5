// Display styles: the built-in number formats, the text tables of the
// definition file with their keys, the board tables, and the memory map's
// texts with the fall-back to the linked map.
#include "MapFixture.h"
#include "FakeBoards.h"

#include "model/CDispStyle.h"
#include "model/CPrmCtrl.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using MapFixture::Folder;
using MapFixture::hex;

namespace {

// The text of a value handed over in a buffer of exactly its size, so a
// read past it is caught by the address sanitizer.
std::optional<QString> sys(short style, const char *bytes)
{
    const QByteArray b = hex(bytes);
    std::vector<uchar> data(b.begin(), b.end());
    QString text;
    if (!CDispStyle::DispStyleSys(style, data.empty() ? nullptr : data.data(), uchar(data.size()), text))
        return std::nullopt;
    return text;
}

// A definition file holding only display tables.
class Tables
{
public:
    explicit Tables(const QByteArray &text, IPlugInBoardTable *boards = nullptr)
    {
        const QString path = m_dir.filePath(QStringLiteral("styles.tpm"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray(text).replace("\n", "\r\n"));
            f.close();
        }
        loaded = styles.MakeList(path, boards);
    }
    std::optional<QString> text(short style, const char *bytes)
    {
        const QByteArray b = hex(bytes);
        std::vector<uchar> data(b.begin(), b.end());
        QString t;
        if (!styles.GetDispStyle(style, data.data(), uchar(data.size()), t, nullptr))
            return std::nullopt;
        return t;
    }

    CDispStyle styles;
    bool loaded = false;

private:
    QTemporaryDir m_dir;
};

const char kTables[] = "[DispStyleList]\n"
                       "size=4\n"
                       "0=Banks\n"
                       "1=Whole\n"
                       "2=Lower\n"
                       "3=Empty\n"
                       "[Banks]\n"
                       "szPrm=1\n"
                       "size=3\n"
                       "0=05,Bank A\n"
                       "1=06,Bank B\n"
                       "2=05,Bank A again\n"
                       "[Whole]\n"
                       "szPrm=0\n"
                       "size=1\n"
                       "0=05,Five\n"
                       "[Lower]\n"
                       "szPrm=1\n"
                       "size=1\n"
                       "0=7f,Top\n"
                       "[Empty]\n"
                       "szPrm=1\n"
                       "size=0\n";

} // namespace

TEST(DispStyle, BuiltInFormats)
{
    struct Case
    {
        short style;
        const char *bytes;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {8, "40", "0"},
        {8, "00", "-64"},
        {8, "0100", "192"},
        {1, "00040000", "0"},
        {1, "00030F0F", "1"},
        {1, "00040A00", "160"},
        {1, "00030E00", "32"},
        {1, "0F0F", "769"}, // a 2-byte parameter: its own two bytes, as the low ones
        {2, "0800", "0"},
        {2, "070F", "1"},
        {2, "0801", "1"},
        {2, "05", "123"},
        {3, "05", "  6"},
        {4, "7F", "127"},
        {5, "00", "  0"},
        {6, "007B", "12.3"},
        {7, "007B", "1.23"},
        {7, "0005", "0.05"},
        // Every 32-bit value keeps its digits (a float would round this one).
        {6, "FFFFFFFF", "429496729.5"},
        {7, "7FFFFFFF", "21474836.47"},
        {9, "FFFFFFFF", "-129"}, // four bytes make a signed number
        {11, "40", "0"},
        {19, "00", "192"},
        {23, "05", "-5"},
        {31, "00", "-65536"},
        {35, "00", "-1048576"},
        {36, "05", "50"},
        {37, "05", "500"},
        {0, "05", std::nullopt},
        {32, "05", std::nullopt},
        {38, "05", std::nullopt},
        {99, "05", std::nullopt},
        {-1, "05", std::nullopt},
        {8, "", std::nullopt}, // no bytes, no text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " bytes " << c.bytes);
        const auto text = sys(c.style, c.bytes);
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (text) {
            EXPECT_EQ(text->toStdString(), c.text->toStdString());
        }
    }
}

TEST(DispStyle, TextTablesByKey)
{
    Tables t(kTables);
    ASSERT_TRUE(t.loaded) << t.styles.ErrorString().toStdString();
    ASSERT_EQ(t.styles.GetTableCount(), 4);
    EXPECT_EQ(t.styles.GetBoardTableIndex(), -1);
    // Key width 1: the last byte is the key; a later row of a key wins.
    EXPECT_EQ(t.text(100, "0005"), QStringLiteral("Bank A again"));
    EXPECT_EQ(t.text(100, "7F06"), QStringLiteral("Bank B"));
    EXPECT_EQ(t.text(100, "07"), std::nullopt);
    // Key width 0: all bytes.
    EXPECT_EQ(t.text(101, "05"), QStringLiteral("Five"));
    EXPECT_EQ(t.text(101, "0005"), std::nullopt);
    // Keys are built in upper case: a lower-case file key is never found.
    EXPECT_EQ(t.text(102, "7F"), std::nullopt);
    EXPECT_EQ(t.text(103, "00"), std::nullopt);
    EXPECT_TRUE(t.styles.GetTable(3)->name.isEmpty());
    // Past the tables, without a board table: nothing.
    EXPECT_EQ(t.text(104, "05"), std::nullopt);
    EXPECT_EQ(t.text(500, "05"), std::nullopt);
}

TEST(DispStyle, BoardTablesGetARowPerBoard)
{
    FakeBoards boards;
    boards.boards.append({QStringLiteral("Wave Board"), 100, 0, 20, QStringLiteral("wave.tpm"), QStringLiteral("wave.vcl")});
    boards.boards.append({QStringLiteral("Drum Board"), 101, 2, 21, QStringLiteral("drum.tpm"), QStringLiteral("drum.vcl")});
    Tables t("[DispStyleList]\n"
             "size=2\n"
             "0=PlugInBoardName\n"
             "1=PlugInVoiceFileName\n"
             "[PlugInBoardName]\n"
             "szPrm=3\n"
             "size=1\n"
             "0=000000,----\n"
             "1=640014,never read\n"
             "[PlugInVoiceFileName]\n"
             "szPrm=3\n"
             "size=1\n"
             "0=000000,----\n",
             &boards);
    ASSERT_TRUE(t.loaded) << t.styles.ErrorString().toStdString();
    EXPECT_EQ(t.styles.GetBoardTableIndex(), 1);
    EXPECT_EQ(t.text(100, "000000"), QStringLiteral("----"));
    EXPECT_EQ(t.text(100, "640014"), QStringLiteral("Wave Board"));
    EXPECT_EQ(t.text(100, "650215"), QStringLiteral("Drum Board"));
    EXPECT_EQ(t.text(101, "650215"), QStringLiteral("drum.vcl"));
    EXPECT_EQ(t.styles.GetTable(0)->entries.size(), 3);
}

TEST(DispStyle, LoadFailuresSayWhere)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        const char *reason;
    };
    const Case cases[] = {
        {"no list", "[Other]\nsize=0\n", "styles.tpm: no section [DispStyleList]"},
        {"a table without its section", "[DispStyleList]\nsize=1\n0=Gone\n", "styles.tpm: no section [Gone]"},
        {"a table without szPrm", "[DispStyleList]\nsize=1\n0=T\n[T]\nsize=1\n0=00,x\n",
         "styles.tpm [T] szPrm: missing"},
        {"a missing row", "[DispStyleList]\nsize=1\n0=T\n[T]\nszPrm=1\nsize=2\n0=00,x\n",
         "styles.tpm [T] row 1: missing"},
        {"a board table without its first row", "[DispStyleList]\nsize=1\n0=PlugInBoardName\n[PlugInBoardName]\nszPrm=3\nsize=0\n",
         "styles.tpm [PlugInBoardName] size: a board table needs its first row, size is 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tables t(c.text);
        EXPECT_FALSE(t.loaded);
        EXPECT_EQ(t.styles.ErrorString().toStdString(), c.reason);
    }
}

// The map's texts: its own tables, then the linked map's; the string-table
// accessors; library item numbers through their row's style.
TEST(DispStyle, MapTextsFallBackToTheLinkedMap)
{
    Folder folder;
    ASSERT_TRUE(folder.ok());
    // The voice map's volume is shown through table 0 (On/Off), which only
    // the multi map has; its library number row through style 3.
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "8=400008,0,8,1,00,7F,64,0,0,-1,Volume",
                               "8=400008,0,8,1,00,7F,64,0,100,-1,Volume"));
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "2=0,0,0,00,00,1,0,Number", "2=0,0,0,00,00,1,3,Number"));
    CPrmCtrl multi;
    ASSERT_TRUE(multi.CreatePrmCtrl(0)) << multi.GetLoadError().toStdString();
    CPrmCtrl voice;
    ASSERT_TRUE(voice.CreatePrmCtrl(1)) << voice.GetLoadError().toStdString();

    QByteArray address = hex("400008");
    uchar on[1] = {0x01};
    char out[CIniFileJob::TokenBufferSize] = {};
    EXPECT_FALSE(voice.GetValToStr(0, reinterpret_cast<uchar *>(address.data()), on, out));
    voice.SetLinkedMap(&multi);
    ASSERT_TRUE(voice.GetValToStr(0, reinterpret_cast<uchar *>(address.data()), on, out));
    EXPECT_STREQ(out, "On");
    uchar other[1] = {0x07};
    EXPECT_FALSE(voice.GetValToStr(0, reinterpret_cast<uchar *>(address.data()), other, out));
    QByteArray unknown = hex("7F0000");
    EXPECT_FALSE(voice.GetValToStr(0, reinterpret_cast<uchar *>(unknown.data()), on, out));

    EXPECT_EQ(voice.GetLibItemName(0, 0, 2, 7), "  8");

    EXPECT_EQ(multi.GetStrTblNum(), 3u);
    EXPECT_EQ(multi.GetStrTblKeyNum(0), 2u);
    EXPECT_EQ(multi.GetStrTblKeyNum(3), 0u);
    EXPECT_EQ(multi.GetStrTblData(0), "TblOnOff");
    EXPECT_EQ(multi.GetStrTblData(9), "");
    EXPECT_EQ(multi.GetStrTblKeyData(0, 1), "On");
    EXPECT_EQ(multi.GetStrTblKeyData(0, 0x101), "On"); // one key byte: the low one
    EXPECT_EQ(multi.GetStrTblKeyData(9, 1), "");
    EXPECT_EQ(voice.GetStrTblNum(), 0u);
}
