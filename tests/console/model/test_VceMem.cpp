// Voice memory of the voice map: layout, names, copies, moves, twins,
// initial voices and memory-size rules, on the fixture data folder.
#include "MapFixture.h"

#include "model/CPrmCtrl.h"
#include "model/CVceMem.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using MapFixture::Folder;
using MapFixture::hex;

namespace {

// Fixture categories of the voice map.
constexpr short User = 0, Preset = 1, Twin = 2, Edit = 3, Element = 4;

uchar *u(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

class VceMemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
    }

    // Builds the voice map, after an optional edit of its definition file.
    bool build(const QByteArray &from = QByteArray(), const QByteArray &to = QByteArray())
    {
        if (!from.isEmpty() && !folder.replace(folder.voiceFile(), from, to))
            return false;
        map = std::make_unique<CPrmCtrl>();
        if (!map->CreatePrmCtrl(1))
            return false;
        vm = map->GetVceMem();
        return true;
    }

    QByteArray image(short category, short voice)
    {
        int size = 0;
        const uchar *p = vm->GetVoiceMem(category, voice, &size);
        return p ? QByteArray(reinterpret_cast<const char *>(p), size) : QByteArray();
    }

    // Marks voice v of a category with its number in the volume byte.
    void mark(short category)
    {
        for (short v = 0; v < map->GetLibCateInfo(category).voiceNum; ++v) {
            int size = 0;
            uchar *p = vm->GetVoiceMem(category, v, &size);
            p[8] = uchar(v);
        }
    }

    QList<int> marks(short category)
    {
        QList<int> out;
        for (short v = 0; v < map->GetLibCateInfo(category).voiceNum; ++v)
            out.append(uchar(image(category, v).at(8)));
        return out;
    }

    Folder folder;
    std::unique_ptr<CPrmCtrl> map;
    CVceMem *vm = nullptr;
};

} // namespace

TEST_F(VceMemTest, CategoriesAndLayout)
{
    ASSERT_TRUE(build());
    ASSERT_EQ(vm->GetVoiceMemCategorySize(), 5);
    const VCEMEM_CATEGORYINFO user = vm->GetVoiceMemCategoryInfo(User);
    EXPECT_STREQ(user.name, "User");
    EXPECT_EQ(user.voiceNum, 8);
    EXPECT_EQ(user.edit, 1);
    EXPECT_EQ(user.nameLen, 8);
    const VCEMEM_INFO all = vm->GetVoiceMemCategoryAll(User);
    EXPECT_EQ(all.voiceSize, 18);
    ASSERT_EQ(all.blocks.size(), 2);
    EXPECT_EQ(all.blocks.at(1).offset, 10);
    EXPECT_EQ(vm->GetVoiceCateAdrs(Preset), hex("510000"));
    EXPECT_TRUE(vm->IsPresetVoiceCategory(Preset));
    EXPECT_FALSE(vm->IsPresetVoiceCategory(User));
    EXPECT_EQ(vm->GetBulkOutListNo(User), 0);
    EXPECT_EQ(vm->GetBulkOutListNo(Preset), -1);
    EXPECT_EQ(vm->GetBulkOutListNo(9), -1);
    EXPECT_EQ(vm->GetVoiceMemTemplateSize(), 2);
    EXPECT_EQ(vm->GetVoiceMemTemplateName(0), "TplWrite");
    ASSERT_NE(vm->GetWriteParamInfo(0), nullptr);
    EXPECT_EQ(vm->GetWriteParamInfo(0)->rows.size(), 1);
    EXPECT_EQ(vm->GetWriteParamInfo(0)->rows.at(0).address[1], hex("400007"));
    EXPECT_EQ(vm->GetWriteParamInfo(1), nullptr); // no section for it
    EXPECT_EQ(vm->GetVoiceMem(Edit, 0, nullptr), nullptr); // a current category stores nothing

    // Repeat 2 of the element block: row offset 10 + 2 x the block's size 2.
    QByteArray level = hex("410201");
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    ASSERT_TRUE(vm->GetData(User, 3, u(level), position, byteSize, blockSize, false, 3));
    EXPECT_EQ(position - vm->GetVoiceMem(User, 3, nullptr), 15);
    EXPECT_EQ(byteSize, 1);
    EXPECT_EQ(blockSize, 2);
    ASSERT_TRUE(vm->GetData(User, 3, u(level), 1, position, byteSize, blockSize));
    EXPECT_EQ(position - vm->GetVoiceMem(User, 3, nullptr), 13);
    QByteArray outside = hex("440000");
    EXPECT_FALSE(vm->GetData(User, 3, u(outside), position, byteSize, blockSize, true, 3));
    EXPECT_FALSE(vm->GetData(User, 8, u(level), position, byteSize, blockSize, false, 3));
}

TEST_F(VceMemTest, LoadFillsVoicesFromTheEditBufferAndKeepsInitialVoices)
{
    ASSERT_TRUE(build());
    QByteArray editBuffer;
    ASSERT_TRUE(vm->CopyTempBuff(User, &editBuffer));
    EXPECT_EQ(editBuffer, hex("496E69742020202064100102010201020102"));
    for (short v = 0; v < 8; ++v)
        EXPECT_EQ(image(User, v), editBuffer);
    ASSERT_NE(vm->GetInitVoiceData(User), nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(vm->GetInitVoiceData(User)), 18), image(User, 0));
    EXPECT_NE(vm->GetInitVoiceData(Edit), nullptr); // from the edit buffer
    EXPECT_EQ(vm->GetInitVoiceData(Preset), nullptr); // not an edit category
    EXPECT_EQ(vm->GetVoiceName(User, 5), "Init");

    // An image of the wrong size is refused and changes nothing.
    QByteArray shorter = editBuffer.left(17);
    shorter[0] = 'X';
    EXPECT_FALSE(vm->CopyToTempBuff(User, &shorter));
    EXPECT_EQ(map->GetEdtBufVceName(0), "Init");
    QByteArray other = editBuffer;
    other[0] = 'X';
    EXPECT_TRUE(vm->CopyToTempBuff(User, &other));
    EXPECT_EQ(map->GetEdtBufVceName(0), "Xnit");
    EXPECT_FALSE(vm->CopyToTempBuff(Edit, &other)); // no stored layout of its own
}

TEST_F(VceMemTest, NamesWithSpaceAndZeroTerminators)
{
    struct Case
    {
        const char *terminator;
        const char *name;
        QByteArray stored;
        const char *readBack;
    };
    const Case cases[] = {
        {"32", "Pad", "Pad     ", "Pad"},
        {"0", "Pad", QByteArray("Pad\0    ", 8), "Pad"},
        {"32", "Pad  ", "Pad     ", "Pad"},
        {"32", "Strings Ensemble", "Strings ", "Strings"},
        {"0", "Strings1", "Strings1", "Strings1"},
        {"0", "", QByteArray("\0       ", 8), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder own;
        ASSERT_TRUE(own.ok());
        ASSERT_TRUE(own.replace(own.voiceFile(), "terminator=32", QByteArray("terminator=") + c.terminator));
        CPrmCtrl voiceMap;
        ASSERT_TRUE(voiceMap.CreatePrmCtrl(1));
        CVceMem *mem = voiceMap.GetVceMem();
        ASSERT_TRUE(mem->SetVoiceName(User, 1, c.name));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(mem->GetVoiceMem(User, 1, nullptr)), 8), c.stored);
        EXPECT_EQ(mem->GetVoiceName(User, 1), c.readBack);
    }
}

TEST_F(VceMemTest, DuplicateNames)
{
    ASSERT_TRUE(build());
    for (short v = 0; v < 8; ++v)
        vm->SetVoiceName(User, v, QStringLiteral("V%1").arg(v));
    ASSERT_TRUE(vm->SetVoiceName(User, 2, "PAD"));
    EXPECT_TRUE(vm->FindVoiceName(User, "pad", -1));
    EXPECT_FALSE(vm->FindVoiceName(User, "pad", 2)); // only itself
    EXPECT_FALSE(vm->FindVoiceName(Preset, "Init", -1)); // duplicates allowed there

    ASSERT_TRUE(vm->SetVoiceName(User, 3, "Strin  1"));
    QString name = "Strings1";
    ASSERT_TRUE(vm->ChangeVoiceName(User, name, 8));
    EXPECT_EQ(name, "Strin  2");

    // A copy into the category gets a name of its own.
    const QByteArray source = image(User, 2);
    ASSERT_TRUE(vm->CopyVoiceMem(User, reinterpret_cast<const uchar *>(source.constData()), User, 5));
    EXPECT_EQ(vm->GetVoiceName(User, 5), "PAD  1");
    EXPECT_EQ(vm->GetVoiceName(User, 2), "PAD");
}

TEST_F(VceMemTest, MoveOrders)
{
    struct Case
    {
        int from;
        int to;
        int count;
        QList<int> order;
    };
    const Case cases[] = {
        {2, 6, 2, {0, 1, 4, 5, 2, 3, 6, 7}},
        {5, 1, 2, {0, 5, 6, 1, 2, 3, 4, 7}},
        {0, 8, 1, {1, 2, 3, 4, 5, 6, 7, 0}},
        {7, 0, 1, {7, 0, 1, 2, 3, 4, 5, 6}},
        {2, 2, 3, {0, 1, 2, 3, 4, 5, 6, 7}}, // onto itself
        {2, 4, 3, {0, 1, 2, 3, 4, 5, 6, 7}}, // into the run
        {2, 5, 3, {0, 1, 2, 3, 4, 5, 6, 7}}, // right behind the run
    };
    ASSERT_TRUE(build());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " count " << c.count);
        mark(User);
        EXPECT_TRUE(vm->MoveVoiceMem(User, c.from, c.to, c.count));
        EXPECT_EQ(marks(User), c.order);
    }
    mark(User);
    EXPECT_FALSE(vm->MoveVoiceMem(User, 6, 0, 3)); // run beyond the category
    EXPECT_FALSE(vm->MoveVoiceMem(User, 0, 9, 1));
    EXPECT_EQ(marks(User), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    EXPECT_TRUE(vm->SwapVoiceMem(User, 1, 6));
    EXPECT_EQ(marks(User), (QList<int>{0, 6, 2, 3, 4, 5, 1, 7}));
    EXPECT_FALSE(vm->SwapVoiceMem(User, 1, 8));
}

TEST_F(VceMemTest, CopiesAreRefusedAcrossVoiceSizesAndOutOfRange)
{
    ASSERT_TRUE(build());
    mark(User);
    mark(Preset);
    EXPECT_TRUE(vm->CopyVoiceMem(User, short(3), Preset, short(0)));
    EXPECT_EQ(image(Preset, 0), image(User, 3));

    const QByteArray element = image(Element, 0);
    EXPECT_FALSE(vm->CopyVoiceMem(User, short(3), Element, short(0))); // 18 bytes into 8
    EXPECT_FALSE(vm->CopyVoiceMem(Element, short(0), User, short(0)));
    EXPECT_EQ(image(Element, 0), element);
    EXPECT_FALSE(vm->CopyVoiceMem(User, short(8), Preset, short(0)));
    EXPECT_FALSE(vm->CopyVoiceMem(User, short(0), Preset, short(4)));
    EXPECT_FALSE(vm->CopyVoiceMem(User, short(-1), Preset, short(0)));
    EXPECT_FALSE(vm->CopyVoiceMem(User, short(0), Edit, short(0))); // no stored voices

    EXPECT_TRUE(vm->MakeTempData(User, 4));
    EXPECT_FALSE(vm->CopyTempData(Element, 0)); // other size: refused
    EXPECT_TRUE(vm->CopyTempData(Preset, 3));
    EXPECT_EQ(image(Preset, 3), image(User, 4));
    EXPECT_FALSE(vm->CopyTempData(Preset, 2)); // dropped after use
}

TEST_F(VceMemTest, TwinBlocks)
{
    ASSERT_TRUE(build());
    // The twin category keeps its voice block at 42 00 00; its name, asked
    // for at 40 00 00, is found through the twin pair.
    ASSERT_TRUE(vm->SetVoiceName(Twin, 1, "Twins"));
    EXPECT_EQ(vm->GetVoiceName(Twin, 1), "Twins");
    QByteArray address = hex("400000");
    EXPECT_TRUE(vm->CheckDuplicateAdrs(0, u(address), 3, false));
    EXPECT_EQ(address, hex("420000"));
    EXPECT_TRUE(vm->CheckDuplicateAdrs(0, u(address), 3, true));
    EXPECT_EQ(address, hex("400000"));
    EXPECT_FALSE(vm->CheckDuplicateAdrs(1, u(address), 3, false));

    // Into the edit buffer: the twin block is written, then copied over the
    // primary block (current and reference data).
    ASSERT_TRUE(vm->CopyToEditBuff(Twin, 1, true));
    QByteArray primary = hex("400000");
    QByteArray twin = hex("420000");
    BLK primaryBlk;
    BLK twinBlk;
    ASSERT_TRUE(map->GetBlk(0, u(primary), primaryBlk));
    ASSERT_TRUE(map->GetBlk(0, u(twin), twinBlk));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(twinBlk.curData), 5), "Twins");
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(primaryBlk.curData), 10),
              QByteArray(reinterpret_cast<char *>(twinBlk.curData), 10));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(primaryBlk.refData), 10),
              QByteArray(reinterpret_cast<char *>(twinBlk.refData), 10));
    EXPECT_EQ(map->GetEdtBufVceName(0), "Twins");

    // And back out into a voice of the user category.
    ASSERT_TRUE(vm->CopyFromEditBuff(User, 6));
    EXPECT_EQ(vm->GetVoiceName(User, 6), "Twins");
    EXPECT_FALSE(vm->CopyToEditBuff(Edit, 0, false));
    EXPECT_FALSE(vm->CopyToEditBuff(Twin, 2, false));
}

TEST_F(VceMemTest, InitVoiceCutsToTheDefaultNameLengthAndStaysUnique)
{
    ASSERT_TRUE(build());
    ASSERT_TRUE(vm->SetVoiceName(Twin, 0, "Init"));
    // The twin category's initial voice is named "Init" from the edit
    // buffer; its default name length is 4.
    ASSERT_TRUE(vm->InitVoiceMem(Twin, 1));
    EXPECT_EQ(vm->GetVoiceName(Twin, 1), "Init");
    EXPECT_TRUE(vm->InitVoiceMem(User, 4));
    EXPECT_FALSE(vm->InitVoiceMem(Preset, 0)); // no initial voice
    EXPECT_FALSE(vm->InitVoiceMem(User, 8));

    // The refreshing form takes the default voice (voice_def_no=1).
    vm->SetVoiceName(Twin, 1, "Fresh");
    vm->SetInitVoiceData(true);
    ASSERT_TRUE(vm->InitVoiceMem(Twin, 0));
    EXPECT_EQ(vm->GetVoiceName(Twin, 0), "Fres");
}

TEST_F(VceMemTest, MemorySizeRules)
{
    ASSERT_TRUE(build());
    EXPECT_TRUE(vm->IsMemoryCheck(User));
    EXPECT_FALSE(vm->IsMemoryCheck(Preset));
    EXPECT_EQ(vm->GetMemoryCateMaxSize(User), 40);
    EXPECT_EQ(vm->GetMemoryCateSize(User), 8 * 0x10);
    EXPECT_TRUE(vm->IsMemoryFull(User));
    for (short v = 0; v < 8; ++v)
        vm->GetVoiceMem(User, v, nullptr)[9] = 5;
    EXPECT_EQ(vm->GetMemoryCateSize(User), 40);
    EXPECT_FALSE(vm->IsMemoryFull(User));
    EXPECT_FALSE(vm->IsMemoryFull(Preset));

    LIBHDRDATA row;
    row.address = hex("400009");
    EXPECT_TRUE(vm->IsMemoryAddress(User, &row));
    row.address = hex("40000A");
    EXPECT_FALSE(vm->IsMemoryAddress(User, &row));
    EXPECT_FALSE(vm->IsMemoryAddress(Preset, &row));
}

TEST_F(VceMemTest, StoringDumpData)
{
    ASSERT_TRUE(build());
    QByteArray address = hex("410300");
    QByteArray data = hex("1122");
    bool changed = false;
    ASSERT_TRUE(vm->SetBulk(User, 2, u(address), u(data), changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(image(User, 2).mid(16, 2), data);
    ASSERT_TRUE(vm->SetBulk(User, 2, u(address), u(data), changed));
    EXPECT_FALSE(changed);
    uchar byteSize = 0;
    short blockSize = 0;
    QByteArray one = hex("7F");
    QByteArray level = hex("410001");
    ASSERT_TRUE(vm->SetData(User, 2, u(level), u(one), byteSize, blockSize));
    EXPECT_EQ(image(User, 2).at(11), '\x7F');
    EXPECT_FALSE(vm->SetBulk(Edit, 0, u(address), u(data)));
}

// A message type with a one-byte address next to the three-byte type of the
// blocks: addresses decoded at one length must never be read at the other.
class ShortAddressTest : public VceMemTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ShortAddressTest, AddressesShorterThanTheirBlocksAreRefused)
{
    const QString file = folder.voiceFile();
    ASSERT_TRUE(folder.replace(file, "[midi_format]\r\nsize=2\r\n0=0,0,1,1\r\n1=-1,-1,-1,-1\r\n",
                               "[midi_format]\r\nsize=3\r\n0=0,0,1,1\r\n1=-1,-1,-1,-1\r\n2=2,-1,-1,-1\r\n"));
    ASSERT_TRUE(folder.replace(file, "[midi_format_list]\r\nsize=2\r\n0=FmtPrmChng\r\n1=FmtBulk\r\n",
                               "[midi_format_list]\r\nsize=3\r\n0=FmtPrmChng\r\n1=FmtBulk\r\n2=FmtShort\r\n"
                               "[FmtShort]\r\nmidi_type=0\r\nmidi_format=4,F07D105F\r\ndevice_num_pos=2\r\n"
                               "byte_count_pos=-1\r\nadrs_pos=4\r\nchecksum=-1,0\r\nheader=0\r\nadrsLen=1\r\n"
                               "modify_flag=0\r\n"));
    // 0: the twin pairs take the length of the last category's type (1
    // byte) while their own type has 3; 1 and 2: a name or memory-size
    // address of the short type is looked up in blocks of the long one.
    const QByteArray edits[][2] = {
        {"voice_cate_adrs=0,540000,7,0", "voice_cate_adrs=2,54,7,0"},
        {"voice_name_adrs=0,400000,8,0\r\nvoice_cate_adrs=0,520000", "voice_name_adrs=2,40,8,0\r\nvoice_cate_adrs=0,520000"},
        {"MemoryAddress=0,400009", "MemoryAddress=2,40"},
    };
    ASSERT_TRUE(folder.replace(file, edits[GetParam()][0], edits[GetParam()][1]));
    EXPECT_FALSE(build());
}

INSTANTIATE_TEST_SUITE_P(TwinNameAndMemoryAddresses, ShortAddressTest, ::testing::Values(0, 1, 2));

// A voice of 4096 one-megabyte blocks is 4 GiB: its size and the blocks'
// offsets do not fit an int, and such a layout is refused, not wrapped.
TEST_F(VceMemTest, VoiceSizeBeyondTheIntRangeIsRefused)
{
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "MemSize=8\r\n", "MemSize=1048576\r\n"));
    QByteArray rows = "size=4096\r\n";
    for (int i = 0; i < 4096; ++i)
        rows += QByteArray::number(i) + "=0,410000\r\n";
    EXPECT_FALSE(build("voice_num=3\r\ntemplate=0\r\nedit=0\r\npreset_voice=1\r\nsize=1\r\n0=0,410000\r\n",
                       "voice_num=3\r\ntemplate=0\r\nedit=0\r\npreset_voice=1\r\n" + rows));
}

// Stored voices together may not pass what the voice memory holds (64 MiB):
// 65 voices of a one-megabyte block are refused, with their category, before
// they are allocated.
TEST_F(VceMemTest, StoredVoicesPastTheVoiceMemoryAreRefused)
{
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "MemSize=8\r\n", "MemSize=1048576\r\n"));
    EXPECT_FALSE(build("voice_num=3\r\ntemplate=0\r\nedit=0\r\npreset_voice=1\r\nsize=1\r\n0=0,410000\r\n",
                       "voice_num=65\r\ntemplate=0\r\nedit=0\r\npreset_voice=1\r\nsize=1\r\n0=0,410000\r\n"));
    const QString reason = map->GetLoadError();
    EXPECT_TRUE(reason.contains(QLatin1String("[CateElement]"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QLatin1String("65 voices of"))) << reason.toStdString();
}

// The twin pairs' running offset overflows the same way.
TEST_F(VceMemTest, TwinOffsetsBeyondTheIntRangeAreRefused)
{
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "MemSize=8\r\n", "MemSize=1048576\r\n"));
    QByteArray rows = "[duplicate_blk]\r\nsize=2049\r\n";
    for (int i = 0; i < 2049; ++i)
        rows += QByteArray::number(i) + "=0,410000,410000\r\n";
    EXPECT_FALSE(build("[duplicate_blk]\r\nsize=1\r\n0=0,400000,420000\r\n", rows));
}

// A block whose repeats lie further apart (stride 6) than its rows (4): the
// stored voice is a copy of the block memory, so every lookup inside it
// places repeat r at r x 6, as the block map does.
TEST_F(VceMemTest, RepeatsOfAStoredVoiceLieAStrideApart)
{
    ASSERT_TRUE(folder.replace(folder.voiceFile(),
                               "MemSize=16\r\nmidi=0\r\nadrsInfoSize=1\r\ninfo0=430000,43037F,000000,000300,4\r\n"
                               "Name=Wide\r\nBlkPrmSize=2\r\nsize=2\r\n",
                               "MemSize=24\r\nmidi=0\r\nadrsInfoSize=1\r\ninfo0=430000,43037F,000000,000300,6\r\n"
                               "Name=Wide\r\nBlkPrmSize=4\r\nsize=4\r\n"
                               "2=430002,0,2,1,00,7F,03,0,0,-1,C\r\n3=430003,0,3,1,00,7F,04,0,0,-1,D\r\n"));
    ASSERT_TRUE(build("size=1\r\n0=0,410000\r\n\r\n[duplicate_blk]", "size=1\r\n0=0,430000\r\n\r\n[duplicate_blk]"))
        << map->GetLoadError().toStdString();
    // The voice starts as the block memory: A B C D of repeat r at r x 6.
    const QByteArray voice = image(Element, 1);
    ASSERT_EQ(voice.size(), 24);
    EXPECT_EQ(voice.mid(12, 6).toHex(), "010203040000");

    for (const char *address : {"430001", "430203", "430300"}) {
        SCOPED_TRACE(address);
        QByteArray a = hex(address);
        uchar *position = nullptr;
        uchar byteSize = 0;
        short blockSize = 0;
        ASSERT_TRUE(vm->GetData(Element, 1, u(a), position, byteSize, blockSize, true, 3));
        const int repeat = uchar(a[1]), group = uchar(a[2]);
        EXPECT_EQ(position - vm->GetVoiceMem(Element, 1, nullptr), repeat * 6 + group);
        EXPECT_EQ(blockSize, 4);
    }

    // A dump of repeat 2 lands where the block map keeps repeat 2, and the
    // edit buffer then reads it back at the same addresses.
    QByteArray dump = hex("11223344");
    QByteArray repeat2 = hex("430200");
    ASSERT_TRUE(vm->SetBulk(Element, 1, u(repeat2), u(dump)));
    EXPECT_EQ(image(Element, 1).mid(12, 6).toHex(), "112233440000");
    ASSERT_TRUE(map->CopyToEditBuff(Element, 1, false));
    for (int g = 0; g < 4; ++g) {
        QByteArray a = hex("430200");
        a[2] = char(g);
        uchar out[4] = {};
        ASSERT_EQ(map->GetData(0, u(a), out), 1);
        EXPECT_EQ(out[0], uchar(dump[g]));
    }
}

// The edit buffer saved and put back, as compare mode does; an array of
// another size puts nothing back.
TEST_F(VceMemTest, EditBufferCacheRoundTrip)
{
    ASSERT_TRUE(build());
    QByteArray a = hex("400008");
    const auto volume = [&] {
        uchar out[2] = {};
        map->GetData(0, u(a), out);
        return int(out[0]);
    };
    const auto setVolume = [&](uchar v) {
        bool linked = false;
        ASSERT_TRUE(map->SetData(0, u(a), &v, linked, LINK_OFF, MIDI_OFF, false, 0));
    };
    setVolume(0x21);
    QByteArray saved;
    vm->cacheEditBuffer(&saved, true);
    EXPECT_EQ(saved.size(), vm->GetVoiceMemCategoryAll(User).voiceSize); // no boards: the voice alone
    setVolume(0x42);
    const QByteArray shorter = saved.left(saved.size() - 1);
    EXPECT_FALSE(vm->restoreEditBuffer(&shorter, true));
    EXPECT_EQ(volume(), 0x42);
    EXPECT_TRUE(vm->restoreEditBuffer(&saved, true));
    EXPECT_EQ(volume(), 0x21);
    // The voice memory's own copy serves when no array is given.
    vm->cacheEditBuffer(nullptr, false);
    setVolume(0x43);
    EXPECT_TRUE(vm->restoreEditBuffer(nullptr, false));
    EXPECT_EQ(volume(), 0x21);
}

// A library build looks every voice of a category up under a memo: its
// answers must be those of plain lookups, whatever the order of the
// questions, for addresses found directly, through a twin, or not at all.
TEST_F(VceMemTest, LookupsUnderAMemoAnswerAsPlainLookups)
{
    ASSERT_TRUE(build());
    struct Answer
    {
        bool found = false;
        qint64 offset = -1;
        int byteSize = -1;
        int blockSize = -1;
        bool operator==(const Answer &o) const
        {
            return found == o.found && offset == o.offset && byteSize == o.byteSize && blockSize == o.blockSize;
        }
    };
    const auto ask = [this](short category, short voice, const char *address, bool twin) {
        QByteArray a = hex(address);
        uchar *position = nullptr;
        uchar byteSize = 0;
        short blockSize = 0;
        Answer r;
        r.found = vm->GetData(category, voice, u(a), position, byteSize, blockSize, twin, int(a.size()));
        if (r.found) {
            r.offset = position - vm->GetVoiceMem(category, voice, nullptr);
            r.byteSize = byteSize;
            r.blockSize = blockSize;
        }
        return r;
    };
    const char *const addresses[] = {"400000", "400001", "400009", "41000A", "420000", "420003", "430000", "7F0000"};
    const short categories[] = {User, Preset, Twin, Element};
    std::vector<Answer> plain;
    int found = 0;
    for (short c : categories)
        for (const char *a : addresses)
            for (bool twin : {false, true})
                for (short v = 0; v < 3; ++v) {
                    plain.push_back(ask(c, v, a, twin));
                    found += plain.back().found;
                }
    ASSERT_GT(found, 0);
    ASSERT_LT(size_t(found), plain.size());

    for (bool voicesFirst : {false, true}) {
        SCOPED_TRACE(voicesFirst);
        CVceMem::LookupMemo memo(*vm);
        size_t i = 0;
        // The same questions, voice by voice or address by address.
        for (short c : categories) {
            const size_t base = i;
            const size_t perAddress = 2 * 3;
            for (size_t k = 0; k < std::size(addresses) * perAddress; ++k) {
                // Voice by voice: voice outermost, then address, then twin.
                const size_t rest = k % (std::size(addresses) * 2);
                const size_t j = voicesFirst ? perAddress * (rest / 2) + 3 * (rest % 2) + k / (std::size(addresses) * 2)
                                             : k;
                const size_t a = j / perAddress;
                const bool twin = (j / 3) % 2 == 1;
                const short v = short(j % 3);
                EXPECT_TRUE(ask(c, v, addresses[a], twin) == plain[base + j])
                    << "category " << c << " address " << addresses[a] << " twin " << twin << " voice " << v;
            }
            i += std::size(addresses) * perAddress;
        }
    }
}
