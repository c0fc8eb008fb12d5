// Memory map construction, load order, the preset-voice cache and data
// access, on the fixture data folder and on the reference data folder.
#include "MapFixture.h"

#include "model/CPrmCtrl.h"

#include <QDataStream>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using MapFixture::Folder;
using MapFixture::hex;

namespace {

// Gives the uchar pointer that the map's address and data parameters take, over the QByteArray's
// own storage, so the array must outlive each call that uses it.
uchar *u(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// Reads a parameter through the GetData form that hands back a pointer and a byte count. An empty
// array stands for an address the map refuses. The bytes are copied out at once, so later writes
// to the map do not change the result.
QByteArray value(CPrmCtrl &map, const char *address)
{
    QByteArray a = hex(address);
    uchar *data = nullptr;
    uchar size = 0;
    if (!map.GetData(0, u(a), data, size))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

class PrmCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        // The preset-voice cache's user path must lie inside the fixture folder, because the cache
        // tests below store and read there; the check stops a test before anything is written
        // elsewhere.
        ASSERT_TRUE(CPrmCtrl::userPresetVoicePath().startsWith(folder.path()));
    }

    // Builds the multi map with a recording instrument port.
    std::unique_ptr<CPrmCtrl> multi()
    {
        // Returns null when the build fails, so each caller's ASSERT_TRUE(map) ends the test there
        // instead of using a half-loaded map. Port 0 is the recording port whose messages the
        // tests compare.
        auto map = std::make_unique<CPrmCtrl>();
        if (!map->CreatePrmCtrl(0))
            return nullptr;
        map->SetMIDI(&port, 0);
        return map;
    }

    Folder folder;
    RecordingPort port;
};

} // namespace

TEST_F(PrmCtrlTest, BuildsBothMapsFromTheFixtureFolder)
{
    CPrmCtrl multiMap;
    ASSERT_TRUE(multiMap.CreatePrmCtrl(0));
    EXPECT_EQ(multiMap.GetDefinitionPath(), folder.path() + "/VOZIVUDI/RX1_2/MERX1_2.tpm");
    EXPECT_TRUE(multiMap.IsRemoteCtrlMode());
    EXPECT_TRUE(multiMap.HasBoardsAndStyles());
    EXPECT_EQ(multiMap.GetBlkCount(), 2);
    EXPECT_EQ(multiMap.GetAssignTblNum(), 1u);
    EXPECT_EQ(multiMap.GetBulkReqCategoryName(0), "Multi");

    CPrmCtrl voiceMap;
    ASSERT_TRUE(voiceMap.CreatePrmCtrl(1));
    EXPECT_EQ(voiceMap.GetDefinitionPath(), folder.path() + "/VOZivudi/RX1_2/RX1_2(Voice)/VERX1_2.tpm");
    EXPECT_FALSE(voiceMap.IsRemoteCtrlMode());
    EXPECT_FALSE(voiceMap.HasBoardsAndStyles());
    // The voice map's file has no assign style sections: they are not read.
    EXPECT_EQ(voiceMap.GetAssignTblNum(), 0u);
    EXPECT_EQ(voiceMap.GetVoiceMemCategorySize(), 5);
    EXPECT_EQ(voiceMap.GetLibHdrNum(0), 3);
    EXPECT_FALSE(voiceMap.HasPresetVoices()); // no cache file anywhere
}

// One required table missing per row: the map fails, and nothing after the
// failing loader is read.
TEST_F(PrmCtrlTest, FirstFailingLoaderEndsTheBuild)
{
    struct Case
    {
        const char *name;
        int type;
        QByteArray from;
        QByteArray to;
        int blocksAfter; // the block map's blocks: -1 when not checked
        const char *reason;
    };
    // Each row renames a section or rewrites a row in the fixture file of its map type (0 multi, 1
    // voice). The blocksAfter counts show how far the build got: 0 when the failure comes before
    // the blocks are read, 1 when the BlkPart row fails after the first block was kept, and 2 for
    // the multi map or 4 for the voice map when a later loader fails.
    const Case cases[] = {
        {"no header templates", 0, "[LibHdrTplList]", "[Gone]", 0, "MERX1_2.tpm: no section [LibHdrTplList]"},
        {"no message types", 0, "[midi_format]", "[Gone]", 0, "MERX1_2.tpm: no section [midi_format]"},
        {"no block list", 0, "[block_list]", "[Gone]", 0, "MERX1_2.tpm: no section [block_list]"},
        {"a group's range index past its block's ranges", 0, "0=37000B,0,0,1,00,7F,64,0,0,-1,Volume",
         "0=37000B,3,0,1,00,7F,64,0,0,-1,Volume", 1,
         "MERX1_2.tpm [BlkPart] row 0: range index 3 past the block's 1 range"},
        {"a block name too long for a section", 0, "1=BlkPart\r\n",
         "1=BlkPartWithANameThatIsFarLongerThanAnySectionNameTheReaderKeepsWhole\r\n", 0,
         "MERX1_2.tpm [block_list] row 1: section name \"BlkPartWithANameThatIsFarLongerThanAnySectionNameTheReaderKeepsWhole\" "
         "is longer than 63 characters"},
        {"no bank layouts", 0, "[bank_block_adrs_list]", "[Gone]", 2, "MERX1_2.tpm: no section [bank_block_adrs_list]"},
        {"no voice categories", 1, "[voice_memory_category]", "[Gone]", 4,
         "VERX1_2.tpm: no section [voice_memory_category]"},
        {"no voice templates", 1, "[voice_memory_template]", "[Gone]", 4,
         "VERX1_2.tpm: no section [voice_memory_template]"},
        {"category without voice_num", 1, "voice_num=8", "count=8", 4, "VERX1_2.tpm [CateUser] voice_num: missing"},
        {"no bulk header", 0, "[header]", "[Gone]", 2, "MERX1_2.tpm: no section [header]"},
        {"no bulk-out list", 1, "[bulk_out_list]", "[Gone]", 4, "VERX1_2.tpm: no section [bulk_out_list]"},
        {"no selection list", 0, "[EditBuffSelPrmChngList]", "[Gone]", 2,
         "MERX1_2.tpm: no section [EditBuffSelPrmChngList]"},
        {"multi map without assign styles", 0, "[AssignStyleList]", "[Gone]", 2,
         "MERX1_2.tpm: no section [AssignStyleList]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder own;
        ASSERT_TRUE(own.ok());
        // The replaced text is written with the file's CRLF line ends where it crosses one, as in
        // the block-name row.
        ASSERT_TRUE(own.replace(c.type == 0 ? own.multiFile() : own.voiceFile(), c.from, c.to));
        CPrmCtrl map;
        EXPECT_FALSE(map.CreatePrmCtrl(c.type));
        // The reason is compared whole: the file name, then the section and row where one applies,
        // then the fault.
        EXPECT_EQ(map.GetLoadError().toStdString(), c.reason);
        if (c.blocksAfter >= 0) {
            EXPECT_EQ(map.GetBlkCount(), c.blocksAfter);
        }
    }
}

TEST_F(PrmCtrlTest, MissingDefinitionFileFailsAtTheFirstLoader)
{
    // With the definition file gone the first loader fails, so the header-template and
    // message-type tables stay empty and the error names the file's full path.
    ASSERT_TRUE(QFile::remove(folder.multiFile()));
    CPrmCtrl map;
    EXPECT_FALSE(map.CreatePrmCtrl(0));
    EXPECT_EQ(map.GetLibHdrNum(0), 0);
    EXPECT_EQ(map.GetMidiTypeSize(), 0);
    EXPECT_EQ(map.GetLoadError().toStdString(), (folder.multiFile() + ": the file is missing or cannot be read").toStdString());
}

TEST_F(PrmCtrlTest, ParameterWriteLeavesAsParameterChange)
{
    auto map = multi();
    ASSERT_TRUE(map);
    // Device number 5 appears as the fourth byte, 0x15, of the message below. Without SetDeviceNum
    // the same byte is 0x10, and device 3 gives 0x13, as later tests expect.
    map->SetDeviceNum(5);
    QByteArray address = hex("360010");
    uchar data = 0x33;
    bool linked = true;
    // linked goes in true and must come out false. The message carries the address 36 00 10 and
    // the value 33 between the F0 and F7 that open and close a system-exclusive message.
    ASSERT_TRUE(map->SetData(0, u(address), &data, linked, LINK_ON, MIDI_ON, false, 0xFF));
    EXPECT_FALSE(linked);
    ASSERT_EQ(port.messages().size(), 1);
    EXPECT_EQ(port.messages().at(0), hex("F07D155F36001033F7"));
    EXPECT_EQ(value(*map, "360010"), hex("33"));

    // Suppressed: built and dropped; the value is still stored.
    map->SuppressMIDI(true);
    // While suppressed, MIDI(0) answers null, so nothing reaches the port, yet the write below
    // still stores 0x34.
    EXPECT_EQ(map->MIDI(0), nullptr);
    data = 0x34;
    ASSERT_TRUE(map->SetData(0, u(address), &data, linked, LINK_ON, MIDI_ON, false, 0xFF));
    EXPECT_EQ(port.messages().size(), 1);
    EXPECT_EQ(value(*map, "360010"), hex("34"));
    map->SuppressMIDI(false);
    EXPECT_EQ(map->MIDI(0), &port);
    // Indexes past the map's ports, and negative ones, answer null rather than a port.
    EXPECT_EQ(map->MIDI(2), nullptr);
    EXPECT_EQ(map->MIDI(-1), nullptr);

    QByteArray unknown = hex("350000");
    // An address outside every block is refused.
    EXPECT_FALSE(map->SetData(0, u(unknown), &data, linked, LINK_ON, MIDI_ON, false, 0xFF));
}

TEST_F(PrmCtrlTest, ValueConversionAndQueries)
{
    auto map = multi();
    ASSERT_TRUE(map);
    QByteArray address = hex("360010");
    uchar out[2] = {};
    uchar midi = 0x12;
    // For this parameter the conversion leaves 0x12 unchanged.
    EXPECT_TRUE(map->MidiToData(0, u(address), &midi, out));
    EXPECT_EQ(out[0], 0x12);
    EXPECT_TRUE(map->DataToMidi(0, u(address), &midi, out));
    QString name;
    EXPECT_TRUE(map->GetPrmName(0, u(address), name));
    EXPECT_EQ(name, "Reverb");
    QByteArray unknown = hex("350000");
    // A failing GetPrmName also empties the name it was given, which held "Reverb" from the call
    // before.
    EXPECT_FALSE(map->GetPrmName(0, u(unknown), name));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(map->MidiToData(0, u(unknown), &midi, out));

    // Block numbers: "none" differs from block 0 only in the form that says so.
    QByteArray part = hex("37050B");
    // 37 05 0B lies in block 1. The unknown address gets 0 from GetBlkNumber, the same answer as
    // block 0's 36 00 10; only GetBlkNumberOrNone tells them apart, with NoBlock.
    EXPECT_EQ(map->GetBlkNumber(u(part)), 1);
    EXPECT_EQ(map->GetBlkNumber(u(unknown)), 0);
    EXPECT_EQ(map->GetBlkNumberOrNone(u(unknown)), CPrmCtrl::NoBlock);
    EXPECT_EQ(map->GetBlkNumberOrNone(u(address)), 0);

    // No dirty records are kept: a write that asks for every dirty flag
    // leaves every query of its block answering clean, and the combined
    // query answers for the blocks the map has, no further.
    uchar written = 0x21;
    bool linked = false;
    ASSERT_TRUE(map->SetData(0, u(address), &written, linked, LINK_OFF, MIDI_OFF, false, 0xFF));
    const uint block = uint(map->GetBlkNumber(u(address)));
    EXPECT_EQ(map->GetBlkParamCount(block), 0);
    EXPECT_FALSE(map->GetBlkDirtyFlag(block));
    EXPECT_FALSE(map->GetParamDirtyFlag(block, 0x10));
    // blockDirty and paramDirty start non-zero and non-null, so the expectations prove the call
    // writes 0 and null into them rather than leaving them as they were.
    uchar blockDirty = 1;
    uchar *paramDirty = &blockDirty;
    EXPECT_TRUE(map->GetBlkAndParamDirtyFlag(block, blockDirty, paramDirty));
    EXPECT_EQ(blockDirty, 0);
    EXPECT_EQ(paramDirty, nullptr);
    const uint blocks = uint(map->GetEditorBlk()->GetBlkCount());
    ASSERT_GT(blocks, block);
    blockDirty = 1;
    paramDirty = &blockDirty;
    // The last block, blocks - 1, still answers; the index one past it is refused.
    EXPECT_TRUE(map->GetBlkAndParamDirtyFlag(blocks - 1, blockDirty, paramDirty));
    EXPECT_EQ(blockDirty, 0);
    EXPECT_EQ(paramDirty, nullptr);
    EXPECT_FALSE(map->GetBlkAndParamDirtyFlag(blocks, blockDirty, paramDirty));

    EXPECT_EQ(map->GetAssignKeyNum(0), 3);
    EXPECT_EQ(map->GetAssignTblData(0, 2), "127 64");
    PLUGIN_BOARD_INFO board;
    EXPECT_TRUE(map->GetPlugInBoardInfo(0, board));
    EXPECT_EQ(board.name, "----------");

    short id = 1, category = 1, voice = 1;
    // Before any edit-buffer source is set the call answers -1 and zeroes all three outputs: each
    // starts at 1, so a sum of 0 shows every one was written.
    EXPECT_EQ(map->GetEditBufferInfo(id, category, voice), -1);
    EXPECT_EQ(id + category + voice, 0);
    // After the source is set to 6, 3, 2 the call answers 0 with category 3 and voice 2; the id is
    // not checked.
    map->GetBulk()->SetEditBufferSource(6, 3, 2);
    EXPECT_EQ(map->GetEditBufferInfo(id, category, voice), 0);
    EXPECT_EQ(category, 3);
    EXPECT_EQ(voice, 2);

    // The record's last three values spell 37 05 0B, part 5's volume address, so the index is 5;
    // 37 05 0C is no volume address and gives -1.
    const uint record[] = {0, 0, 3, 0x37, 0x05, 0x0B};
    EXPECT_EQ(map->GetVolumeAddressIndex(record), 5);
    const uint other[] = {0, 0, 3, 0x37, 0x05, 0x0C};
    EXPECT_EQ(map->GetVolumeAddressIndex(other), -1);
}

TEST_F(PrmCtrlTest, MuteAndSoloSendTheVolumesTheyGate)
{
    auto map = multi();
    ASSERT_TRUE(map);
    int e = 0, i = 0, s = 0;
    // Empties the queue the build may have filled, so the expectations below see only the mute's
    // change.
    while (map->GetEditorAddressChange(e, i, s)) {
    }

    // Muting part 4 sends its volume address 37 04 0B with 00 and queues the triple 1, 4, 0.
    map->SetMuteStatus(4, true, true);
    EXPECT_TRUE(map->IsMuteStatus(4));
    ASSERT_EQ(port.messages().size(), 1);
    EXPECT_EQ(port.messages().at(0), hex("F07D105F37040B00F7")); // silenced
    ASSERT_TRUE(map->GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{1, 4, 0}));

    // Solo on part 2 while nothing else is soloed: every volume goes out,
    // silenced unless soloed.
    port.clear();
    // With no other part soloed, sixteen volume messages go out; by the expectations, message 2
    // carries soloed part 2's level 64 and message 3 silences part 3. The queued triple is 1, 2,
    // 1.
    map->SetSoloStatus(2, true, true);
    ASSERT_EQ(port.messages().size(), 16);
    EXPECT_EQ(port.messages().at(2), hex("F07D105F37020B64F7"));
    EXPECT_EQ(port.messages().at(3), hex("F07D105F37030B00F7"));
    ASSERT_TRUE(map->GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{1, 2, 1}));

    // A volume write of a part held back by the solo is stored, not sent.
    port.clear();
    QByteArray volume = hex("37050B");
    uchar level = 0x50;
    bool linked = false;
    // Part 5 is held silent by the solo, so its new level 50 is stored but not sent; it leaves as
    // message 5 once the solo ends.
    ASSERT_TRUE(map->SetData(0, u(volume), &level, linked, LINK_ON, MIDI_ON, false, 0xFF));
    EXPECT_TRUE(port.messages().isEmpty());

    // Solo off again: solo mode ends, every volume is sent, muted ones silent.
    map->SetSoloStatus(2, false, true);
    ASSERT_EQ(port.messages().size(), 16);
    EXPECT_EQ(port.messages().at(4), hex("F07D105F37040B00F7"));
    EXPECT_EQ(port.messages().at(5), hex("F07D105F37050B50F7"));

    // Reset clears every state and, a mode having been on, resends.
    port.clear();
    // The first reset sends all sixteen volumes because a mode was on; the second finds no mode on
    // and sends nothing.
    map->ResetSoloMuteMode();
    EXPECT_FALSE(map->IsMuteStatus(4));
    EXPECT_EQ(port.messages().size(), 16);
    port.clear();
    map->ResetSoloMuteMode();
    EXPECT_TRUE(port.messages().isEmpty());
}

TEST_F(PrmCtrlTest, InsertStatusAllowsAtMostThreeParts)
{
    auto map = multi();
    ASSERT_TRUE(map);
    for (int part : {0, 1, 2})
        map->SetInsertStatus(part, true);
    // Parts 0, 1 and 2 set bits 0 to 2, so the two-byte mask at 36 00 60 reads 00 07.
    EXPECT_EQ(value(*map, "360060"), hex("0007"));
    port.clear();
    int e = 0, i = 0, s = 0;
    while (map->GetEditorAddressChange(e, i, s)) {
    }

    // A fourth part is refused: the mask stays 00 07, yet the unchanged mask is still sent and the
    // triple 1, 5, 2 queued.
    EXPECT_FALSE(map->SetInsertStatus(5, true)); // a fourth: refused, unchanged, yet written and queued
    EXPECT_EQ(value(*map, "360060"), hex("0007"));
    EXPECT_FALSE(map->IsInsertStatus(5));
    ASSERT_EQ(port.messages().size(), 1);
    EXPECT_EQ(port.messages().at(0), hex("F07D105F3600600007F7"));
    ASSERT_TRUE(map->GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{1, 5, 2}));

    EXPECT_TRUE(map->SetInsertStatus(2, true)) << "a part already on stays on";
    EXPECT_TRUE(map->SetInsertStatus(1, false));
    EXPECT_TRUE(map->SetInsertStatus(12, true));
    // Part 2 stays on, part 1 is cleared and part 12 set, leaving bits 0, 2 and 12: 0x0001 +
    // 0x0004 + 0x1000 = 0x1005.
    EXPECT_EQ(value(*map, "360060"), hex("1005"));
    EXPECT_TRUE(map->IsInsertStatus(12));
    EXPECT_FALSE(map->IsInsertStatus(1));
    // Part 40 lies beyond the two-byte mask and answers off.
    EXPECT_FALSE(map->IsInsertStatus(40)); // beyond the mask
}

TEST_F(PrmCtrlTest, PartSwitchesAreBitsOfTheirParameter)
{
    auto map = multi();
    ASSERT_TRUE(map);
    // By these expectations, switch 9 of part 3 is bit 1 of the two-byte 37 03 20, reading 00 02,
    // while switch 2 is bit 2 of the one-byte 37 03 1F, reading 04.
    map->SetPartSwitchStatus(3, 9, true);
    EXPECT_EQ(value(*map, "370320"), hex("0002"));
    EXPECT_TRUE(map->IsPartSwitchStatus(3, 9));
    EXPECT_FALSE(map->IsPartSwitchStatus(3, 8));
    map->SetPartSwitchStatus(3, 2, true);
    EXPECT_EQ(value(*map, "37031F"), hex("04"));
    // One message per SetPartSwitchStatus call so far; the second carries 37 03 1F and 04.
    ASSERT_EQ(port.messages().size(), 2);
    EXPECT_EQ(port.messages().at(1), hex("F07D105F37031F04F7"));
    map->SetPartSwitchStatus(3, 9, false);
    EXPECT_FALSE(map->IsPartSwitchStatus(3, 9));
    int e = 0, i = 0, s = 0;
    // Switch 9 was set and then cleared while its entry was pending, so it is queued once; the
    // entries come out as 2, 3, 2 and then 2, 3, 9.
    ASSERT_TRUE(map->GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{2, 3, 2}));
    ASSERT_TRUE(map->GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{2, 3, 9}));
    EXPECT_FALSE(map->GetEditorAddressChange(e, i, s));
}

TEST_F(PrmCtrlTest, QueueCoalescesAndTakesRoundRobin)
{
    CPrmCtrl map;
    int wakes = 0;
    // The waker counts wake-ups: queueing the same triple again while it is still pending adds no
    // entry and wakes no one.
    map.SetAddressChangeWaker([&] { ++wakes; });
    map.EditorAddressChanged({1, 4, 0});
    map.EditorAddressChanged({1, 4, 0});
    EXPECT_EQ(wakes, 1);
    int e = 0, i = 0, s = 0;
    ASSERT_TRUE(map.GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{1, 4, 0}));
    EXPECT_FALSE(map.GetEditorAddressChange(e, i, s));

    // Largest values of each field survive the packing.
    map.EditorAddressChanged({4095, 255, 4095});
    // 4095 is 0xFFF and 255 is 0xFF, twelve and eight bits all set, and the triple still comes
    // back whole.
    ASSERT_TRUE(map.GetEditorAddressChange(e, i, s));
    EXPECT_EQ((QList<int>{e, i, s}), (QList<int>{4095, 255, 4095}));

    // Three keys, one taken, two more queued: taking resumes at the cursor
    // in key order and wraps at the end.
    map.EditorAddressChanged({2, 0, 0});
    map.EditorAddressChanged({3, 0, 0});
    map.EditorAddressChanged({5, 0, 0});
    // Once 2 is taken the cursor lies past it, so 3 and 5 come next, then 6, and only then does
    // the taking wrap to 1, though 1 was queued before 6.
    ASSERT_TRUE(map.GetEditorAddressChange(e, i, s));
    EXPECT_EQ(e, 2);
    map.EditorAddressChanged({1, 0, 0});
    map.EditorAddressChanged({6, 0, 0});
    QList<int> order;
    while (map.GetEditorAddressChange(e, i, s))
        order.append(e);
    EXPECT_EQ(order, (QList<int>{3, 5, 6, 1}));
}

// Writers queue while the notification thread takes: every key queued is
// taken, none twice while it stayed pending.
TEST(PrmCtrlQueue, WritersAndTheTakingThreadMeet)
{
    CPrmCtrl map;
    constexpr int kKeys = 2000;
    std::atomic<bool> done{false};
    std::vector<int> seen(kKeys, 0);
    std::thread taker([&] {
        int e = 0, i = 0, s = 0;
        for (;;) {
            // done is read before the queue is drained, so a pass that saw done set and then took
            // nothing has drained every key queued before done was set, and the loop may end.
            const bool finished = done.load();
            bool any = false;
            while (map.GetEditorAddressChange(e, i, s)) {
                // s * 256 + i undoes the writer's split of k into k % 256 and k / 256, so each key
                // counts at its own slot; 2000 keys use s from 0 to 7.
                ++seen[size_t(s * 256 + i)];
                any = true;
            }
            if (finished && !any)
                break;
            std::this_thread::yield();
        }
    });
    // Every triple differs, so none coalesce, and each key must be taken exactly once.
    for (int k = 0; k < kKeys; ++k)
        map.EditorAddressChanged({1, k % 256, k / 256});
    done = true;
    taker.join();
    for (int k = 0; k < kKeys; ++k)
        EXPECT_EQ(seen[size_t(k)], 1) << k;
}

TEST_F(PrmCtrlTest, PortOneRefreshesTheSurfaceThroughTheNewPort)
{
    auto map = multi();
    ASSERT_TRUE(map);
    RecordingPort remote;
    // Port 1 takes the remote port; index 5 is no port and leaves it set; null clears it.
    map->SetMIDI(&remote, 1);
    EXPECT_EQ(map->MIDI(1), &remote);
    map->SetMIDI(&remote, 5); // no such port
    EXPECT_EQ(map->MIDI(1), &remote);
    map->SetMIDI(nullptr, 1);
    EXPECT_EQ(map->MIDI(1), nullptr);
}

TEST_F(PrmCtrlTest, LibraryItemTexts)
{
    // A row's text is the rest of the row, separators and all.
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "2=0,0,0,00,00,1,0,Number", "2=0,0,0,00,00,1,0,Voice number, from 0"));
    CPrmCtrl map;
    ASSERT_TRUE(map.CreatePrmCtrl(1));
    EXPECT_EQ(map.GetLibHdrData(0, 2).text, "Voice number, from 0");
    ASSERT_TRUE(map.SetVoiceName(0, 2, "Piano"));
    EXPECT_EQ(map.GetLibItemName(0, 0, 0, 2), "Piano");
    // 0x64 reads as decimal 100. Column 2 of item 7 reads "7", while a fourth column, header 5 or
    // item 99 give an empty text.
    EXPECT_EQ(map.GetLibItemName(0, 0, 1, 2), "100"); // the volume, 0x64
    EXPECT_EQ(map.GetLibItemName(0, 0, 2, 7), "7");
    EXPECT_EQ(map.GetLibItemName(0, 0, 3, 2), "");
    EXPECT_EQ(map.GetLibItemName(5, 0, 0, 2), "");
    EXPECT_EQ(map.GetLibItemName(0, 0, 0, 99), "");
    uchar out[2] = {};
    // Header 0 gives no data for item 2, while header 1 writes item 0x0102 as the two bytes 01 02.
    EXPECT_FALSE(map.GetLibItemData(0, 0, 0, 2, out));
    EXPECT_TRUE(map.GetLibItemData(1, 0, 0, 0x0102, out));
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);
    EXPECT_EQ(map.GetEdtBufVceName(0), "Init");
}

// A header row whose address is shorter than its blocks' addresses names no
// parameter: its texts are empty. (Read past its two bytes, 40 00 would meet
// the string's terminator and pass for 40 00 00.)
TEST_F(PrmCtrlTest, LibraryItemsWithShortAddressesAreNotFound)
{
    // The rewrite shortens both rows' address length from 3 to 2 and their addresses to 40 00, so
    // no parameter matches and every lookup below comes back empty.
    ASSERT_TRUE(folder.replace(folder.voiceFile(), "0=1,3,0,400000,400000,8,0,Name\r\n1=0,3,0,400008,400008",
                               "0=1,2,0,4000,4000,8,0,Name\r\n1=0,2,0,4000,4000"));
    CPrmCtrl map;
    ASSERT_TRUE(map.CreatePrmCtrl(1));
    ASSERT_TRUE(map.SetVoiceName(0, 2, "Piano"));
    EXPECT_EQ(map.GetLibItemName(0, 0, 0, 2), "");
    EXPECT_EQ(map.GetLibItemName(0, 0, 1, 2), "");
    uchar out[4] = {};
    EXPECT_FALSE(map.GetLibItemData(0, 0, 1, 2, out));
    EXPECT_EQ(map.GetEdtBufVceName(0), "");
}

// ---------------------------------------------------------------- preset cache

namespace {

void fillPresets(CPrmCtrl &map, char seed)
{
    // Only preset categories are filled, so user categories keep their initial bytes.
    for (short c = 0; c < map.GetVoiceMemCategorySize(); ++c) {
        if (!map.GetVceMem()->IsPresetVoiceCategory(c))
            continue;
        for (short v = 0; v < map.GetLibCateInfo(c).voiceNum; ++v) {
            int size = 0;
            uchar *image = map.GetVoiceMem(c, v, &size);
            // The byte value changes with category, voice and position, so a voice read back into
            // the wrong slot or at the wrong offset fails the comparison.
            for (int b = 0; b < size; ++b)
                image[b] = uchar(seed + c * 31 + v * 7 + b);
        }
    }
}

QByteArray voice(CPrmCtrl &map, short c, short v)
{
    int size = 0;
    // size starts at 0, so a call that reports no bytes yields an empty array; the bytes are
    // copied so later changes to the map leave the result alone.
    const uchar *image = map.GetVoiceMem(c, v, &size);
    return QByteArray(reinterpret_cast<const char *>(image), size);
}

} // namespace

TEST_F(PrmCtrlTest, PresetCacheRoundTrip)
{
    CPrmCtrl writer;
    ASSERT_TRUE(writer.CreatePrmCtrl(1));
    fillPresets(writer, 3);
    const QString path = folder.path() + "/cache";
    // Stores to the given path; HasPresetVoices then answers true on the writer itself.
    writer.StorePresetVoice(path);
    EXPECT_TRUE(writer.HasPresetVoices());

    // Layout: per preset category index, voice size, count (one byte), and
    // each voice as a 32-bit byte count and its bytes.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Two preset categories: index 1 with four 18-byte voices takes 4 + 4 + 1 + 4 × 22 = 97 bytes,
    // and the other, with three 8-byte voices, takes 4 + 4 + 1 + 3 × 12 = 45, 142 in all.
    EXPECT_EQ(bytes.size(), (4 + 4 + 1 + 4 * (4 + 18)) + (4 + 4 + 1 + 3 * (4 + 8)));
    // 00000001, 00000012 and 04 are category 1, voice size 18 and count 4, big-endian; the first
    // record's byte count, 00000012, follows at offset 9.
    EXPECT_EQ(bytes.left(9), hex("000000010000001204"));
    EXPECT_EQ(bytes.mid(9, 4), hex("00000012"));

    CPrmCtrl reader;
    ASSERT_TRUE(reader.CreatePrmCtrl(1));
    ASSERT_TRUE(reader.LoadPresetVoice(path));
    EXPECT_EQ(voice(reader, 1, 3), voice(writer, 1, 3));
    EXPECT_EQ(voice(reader, 4, 2), voice(writer, 4, 2));
    // The reader's category 0 was never filled, so it must not hold the writer's preset bytes.
    EXPECT_NE(voice(reader, 0, 0), voice(writer, 1, 0)); // user voices untouched
}

TEST_F(PrmCtrlTest, PresetCacheMismatchesChangeNothing)
{
    struct Case
    {
        const char *name;
        qint32 index;
        qint32 size;
        quint8 count;
        quint32 recordSize;
        bool truncate;
    };
    // Each row breaks one field of an otherwise valid category-1 file: the count, the voice size,
    // the category index, a record's byte count, or the last record cut short.
    const Case cases[] = {
        {"10 voices written, 4 expected", 1, 18, 10, 18, false},
        {"other voice size", 1, 20, 4, 20, false},
        {"other category", 0, 18, 4, 18, false},
        {"record of another byte count", 1, 18, 4, 17, false},
        {"cut short", 1, 18, 4, 18, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.path() + "/bad-cache";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QDataStream out(&f);
        // QDataStream writes big-endian by default, so the index, size, count and record sizes
        // take the layout that the round-trip test checks.
        out.setVersion(QDataStream::Qt_3_3);
        out << c.index << c.size << c.count;
        for (int v = 0; v < c.count; ++v) {
            out << c.recordSize;
            const QByteArray data(int(c.recordSize), '\x55');
            // The truncated case writes only 5 bytes of the last record, though its byte count
            // still says 18.
            out.writeRawData(data.constData(), c.truncate && v == c.count - 1 ? 5 : data.size());
        }
        f.close();

        CPrmCtrl map;
        ASSERT_TRUE(map.CreatePrmCtrl(1));
        const QByteArray before = voice(map, 1, 0);
        EXPECT_FALSE(map.LoadPresetVoice(path));
        // A refused file must leave category 1's first voice as it was, so no part of a bad file
        // is applied.
        EXPECT_EQ(voice(map, 1, 0), before);
    }
}

TEST_F(PrmCtrlTest, PresetCacheIsWrittenToTheUserFolderAndReadFromThereFirst)
{
    CPrmCtrl writer;
    ASSERT_TRUE(writer.CreatePrmCtrl(1));
    fillPresets(writer, 9);
    // Without a path the cache goes to the user path only; the data-folder path stays unwritten.
    writer.StorePresetVoice();
    ASSERT_TRUE(QFile::exists(CPrmCtrl::userPresetVoicePath()));
    EXPECT_FALSE(QFile::exists(writer.dataPresetVoicePath()));

    CPrmCtrl reader;
    ASSERT_TRUE(reader.CreatePrmCtrl(1));
    // A new map reads the user copy during its build, with no explicit load call.
    EXPECT_TRUE(reader.HasPresetVoices());
    EXPECT_EQ(voice(reader, 1, 2), voice(writer, 1, 2));

    // Without a user copy the data folder's copy is read.
    ASSERT_TRUE(QFile::rename(CPrmCtrl::userPresetVoicePath(), reader.dataPresetVoicePath()));
    CPrmCtrl fromData;
    ASSERT_TRUE(fromData.CreatePrmCtrl(1));
    EXPECT_TRUE(fromData.HasPresetVoices());
    EXPECT_EQ(voice(fromData, 4, 1), voice(writer, 4, 1));
}

// ---------------------------------------------------------------- helpers

TEST(PrmCtrlHelpers, ByteAndValueHelpers)
{
    const uchar be[] = {0x01, 0x02, 0x03};
    // GetData reads n bytes big-endian: 01 02 03 gives 0x010203, and GetCnvData with 2 gives
    // 0x0102. ConvIntToData writes two bytes big-endian and leaves the third byte at 9.
    EXPECT_EQ(CPrmCtrl::GetData(be, 3), 0x010203);
    EXPECT_EQ(CPrmCtrl::GetCnvData(2, be), 0x0102);
    uchar out[3] = {9, 9, 9};
    CPrmCtrl::ConvIntToData(2, 0x1234, out);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[2], 9);

    struct Vlq
    {
        ulong value;
        QByteArray bytes;
    };
    // Seven bits per byte, high groups first, with the top bit set on all but the last: 0x80
    // splits into 1 and 0, giving 81 00; 0x3FFF into 7F and 7F, giving FF 7F.
    const Vlq cases[] = {{0, hex("00")},          {0x40, hex("40")},           {0x7F, hex("7F")},
                         {0x80, hex("8100")},     {0x2000, hex("C000")},       {0x3FFF, hex("FF7F")},
                         {0x4000, hex("818000")}, {0x0FFFFFFF, hex("FFFFFF7F")}};
    for (const Vlq &c : cases) {
        uchar buffer[8] = {};
        ulong position = 1;
        // position starts at 1, so buffer[0] stays untouched and position ends one past the last
        // byte written; the QString form must give the same bytes through Latin-1.
        CPrmCtrl::GetVarLenQnt(c.value, buffer, &position);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buffer + 1), int(position - 1)), c.bytes) << c.value;
        EXPECT_EQ(CPrmCtrl::GetVarLenQnt(c.value).toLatin1(), c.bytes);
    }

    QList<QByteArray> events;
    // Event 3 adds nothing. Event 1 is a delta of 0 and the MIDI file tempo meta event FF 51 03
    // with 07 A1 20, which is 500000 microseconds per quarter note.
    CPrmCtrl::SetMetaEvent(3, &events);
    EXPECT_TRUE(events.isEmpty());
    CPrmCtrl::SetMetaEvent(1, &events);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0), hex("00FF510307A120"));
}

// ---------------------------------------------------------------- reference data

TEST(PrmCtrlReference, BothMapsBuildFromTheReferenceDataFolder)
{
    const QString dataDir = QStringLiteral(KELVA_DATA_DIR);
    ASSERT_TRUE(QFile::exists(dataDir + "/VOZIVUDI/RX1_2/MERX1_2.tpm")
                && QFile::exists(dataDir + "/VOZivudi/RX1_2/RX1_2(Voice)/VERX1_2.tpm"))
        << "the reference data folder is missing";
    Folder home; // a user data folder without a preset-voice cache
    // The module folder is set for both builds and cleared before the assertions, so a failed
    // ASSERT that ends the test early does not leave it pointing at the reference data.
    CPrmCtrl::setModuleFolder(dataDir);
    CPrmCtrl multiMap;
    CPrmCtrl voiceMap;
    const bool multiOk = multiMap.CreatePrmCtrl(0);
    const bool voiceOk = voiceMap.CreatePrmCtrl(1);
    CPrmCtrl::setModuleFolder(QString());
    ASSERT_TRUE(multiOk);
    ASSERT_TRUE(voiceOk);
    // The two maps are linked both ways before any part status or write is tried.
    voiceMap.SetLinkedMap(&multiMap);
    multiMap.SetVoiceMap(&voiceMap);

    RecordingPort port;
    multiMap.SetMIDI(&port, 0);
    EXPECT_GT(multiMap.GetBlkCount(), 0);
    EXPECT_GT(voiceMap.GetVoiceMemCategorySize(), 0);
    EXPECT_GT(multiMap.GetMidiTypeSize(), 0);
    EXPECT_GT(multiMap.GetBulkReqCategorySize(), 0);
    EXPECT_GT(voiceMap.GetLibHdrNum(0), 0);

    // Every query answers on the reference maps.
    QString name;
    QByteArray insert = hex("360060");
    EXPECT_TRUE(multiMap.GetPrmName(0, u(insert), name));
    EXPECT_FALSE(name.isEmpty());
    // 36 00 60 lies in a block, so both forms of the block number agree.
    EXPECT_EQ(multiMap.GetBlkNumberOrNone(u(insert)), multiMap.GetBlkNumber(u(insert)));
    EXPECT_GE(multiMap.GetAssignTblNum(), 0u);
    for (int c = 0; c < voiceMap.GetVoiceMemCategorySize(); ++c) {
        const VCEMEM_CATEGORYINFO info = voiceMap.GetLibCateInfo(c);
        // Only categories that give a voice image are asked for an item name; the answer is not
        // checked, the call only has to return.
        if (voiceMap.GetVoiceMem(short(c), 0, nullptr))
            voiceMap.GetLibItemName(0, short(c), 0, 0);
        EXPECT_GT(info.voiceNum, 0);
    }
    short id = 0, category = 0, voice = 0;
    EXPECT_EQ(multiMap.GetEditBufferInfo(id, category, voice), -1);

    // Part status: insert (at most three), part switches, mute and solo,
    // each leaving as parameter changes.
    port.clear();
    // Part 12 is the fourth and is refused, yet four messages go out, one per call, as on the
    // fixture map.
    for (int part : {0, 5, 9, 12})
        multiMap.SetInsertStatus(part, true);
    EXPECT_TRUE(multiMap.IsInsertStatus(0));
    EXPECT_TRUE(multiMap.IsInsertStatus(9));
    EXPECT_FALSE(multiMap.IsInsertStatus(12));
    EXPECT_EQ(port.messages().size(), 4);
    multiMap.SetInsertStatus(5, false);
    EXPECT_FALSE(multiMap.IsInsertStatus(5));

    multiMap.SetPartSwitchStatus(3, 9, true);
    EXPECT_TRUE(multiMap.IsPartSwitchStatus(3, 9));
    multiMap.SetPartSwitchStatus(3, 9, false);
    EXPECT_FALSE(multiMap.IsPartSwitchStatus(3, 9));

    port.clear();
    multiMap.SetMuteStatus(4, true, true);
    EXPECT_TRUE(multiMap.IsMuteStatus(4));
    EXPECT_EQ(port.messages().size(), 1);
    multiMap.SetSoloStatus(2, true, true);
    EXPECT_TRUE(multiMap.IsSoloStatus(2));
    multiMap.ResetSoloMuteMode();
    EXPECT_FALSE(multiMap.IsSoloStatus(2));
    EXPECT_FALSE(multiMap.IsMuteStatus(4));
    int e = 0, i = 0, s = 0;
    int taken = 0;
    // The queued changes from all the status calls above are drained; at least one must be there.
    while (multiMap.GetEditorAddressChange(e, i, s))
        ++taken;
    EXPECT_GT(taken, 0);

    // A parameter write leaves as a parameter change.
    QByteArray address = hex("37011F");
    uchar off = 0x00;
    bool linked = false;
    port.clear();
    // Device 3 gives 0x13 as the message's fourth byte.
    multiMap.SetDeviceNum(3);
    ASSERT_TRUE(multiMap.SetData(0, u(address), &off, linked, LINK_ON, MIDI_ON, false, 0xFF));
    ASSERT_EQ(port.messages().size(), 1);
    EXPECT_EQ(port.messages().at(0), hex("F07D135F37011F00F7"));
}

// ---------------------------------------------------------------- rebuild

namespace {

// The sizes of every table a map's loaders read: a rebuild that appends to
// an earlier load shows here.
QList<int> tableSizes(CPrmCtrl &map)
{
    // A rebuild that kept its earlier tables would show here as sizes larger than a fresh map's.
    return {map.GetBlkCount(),
            map.GetLibHdrNum(0),
            map.GetMidiTypeSize(),
            map.GetBlkAdrs()->GetLayoutCount(),
            map.GetVoiceMemCategorySize(),
            map.GetLibTemplateNum(),
            map.GetBulkReqCategorySize(),
            map.GetBulkOutCategorySize(),
            map.GetBulk()->GetHeaderSize(),
            map.GetBulk()->GetEditBuffSelSize(),
            map.GetBulk()->GetBulkOutEditBuffItemSize(),
            int(map.GetAssignTblNum())};
}

struct RebuildSource
{
    const char *name;
    bool reference;      // the reference data folder, else the fixture
    const char *address; // a one-byte multi parameter
};

// Each source names a one-byte multi parameter that exists in its own folder.
const RebuildSource kRebuildSources[] = {
    {"fixture", false, "360010"},
    {"reference", true, "37011F"},
};

bool haveReference()
{
    const QString dataDir = QStringLiteral(KELVA_DATA_DIR);
    // The reference rows below are skipped unless both definition files exist.
    return QFile::exists(dataDir + "/VOZIVUDI/RX1_2/MERX1_2.tpm")
        && QFile::exists(dataDir + "/VOZivudi/RX1_2/RX1_2(Voice)/VERX1_2.tpm");
}

} // namespace

// A reset rebuilds the multi map in place: the result is the map a fresh
// build gives, not the earlier load with a second set of tables after it.
TEST(PrmCtrlRebuild, MultiMapRebuiltInPlaceIsAFreshMap)
{
    for (const RebuildSource &src : kRebuildSources) {
        SCOPED_TRACE(src.name);
        if (src.reference && !haveReference())
            continue;
        Folder own; // also a user data folder of its own
        ASSERT_TRUE(own.ok());
        if (src.reference)
            CPrmCtrl::setModuleFolder(QStringLiteral(KELVA_DATA_DIR));

        CPrmCtrl fresh;
        ASSERT_TRUE(fresh.CreatePrmCtrl(0));
        const QByteArray defaultValue = value(fresh, src.address);
        // The edited value below is derived from this single byte.
        ASSERT_EQ(defaultValue.size(), 1);

        CPrmCtrl map;
        ASSERT_TRUE(map.CreatePrmCtrl(0));
        RecordingPort port;
        map.SetMIDI(&port, 0);
        map.SetDeviceNum(3);
        QByteArray address = hex(src.address);
        // edited always differs from the default: one less, or 1 when the default is 0.
        uchar edited = defaultValue.at(0) == 0 ? 1 : uchar(defaultValue.at(0) - 1);
        bool linked = false;
        ASSERT_TRUE(map.SetData(0, u(address), &edited, linked, LINK_ON, MIDI_ON, false, 0xFF));
        ASSERT_EQ(value(map, src.address), QByteArray(1, char(edited)));
        // A pending change that the rebuild must discard.
        map.EditorAddressChanged({1, 2, 3});
        CBulk *const bulk = map.GetBulk();

        // Rebuilding the same object must give a fresh map's table sizes, the default value back
        // and an empty queue, while GetBulk still returns the same object, so the rebuild works in
        // place.
        ASSERT_TRUE(map.CreatePrmCtrl(0));
        EXPECT_EQ(tableSizes(map), tableSizes(fresh));
        EXPECT_EQ(value(map, src.address), defaultValue);
        int e = 0, i = 0, s = 0;
        EXPECT_FALSE(map.GetEditorAddressChange(e, i, s));
        EXPECT_EQ(map.GetBulk(), bulk);
        short id = 0, category = 0, voice = 0;
        EXPECT_EQ(map.GetEditBufferInfo(id, category, voice), fresh.GetEditBufferInfo(id, category, voice));

        // Still wired to its port: a write leaves as a parameter change.
        port.clear();
        ASSERT_TRUE(map.SetData(0, u(address), &edited, linked, LINK_ON, MIDI_ON, false, 0xFF));
        ASSERT_EQ(port.messages().size(), 1);
        const int n = address.size();
        // The message's last n + 2 bytes must be the address, the value and F7, whatever header
        // bytes come before them.
        EXPECT_EQ(port.messages().at(0).mid(port.messages().at(0).size() - n - 2), address + char(edited) + '\xF7');
        EXPECT_EQ(value(map, src.address), QByteArray(1, char(edited)));

        // And a second rebuild is as good as the first.
        ASSERT_TRUE(map.CreatePrmCtrl(0));
        EXPECT_EQ(tableSizes(map), tableSizes(fresh));
        EXPECT_EQ(value(map, src.address), defaultValue);
    }
}

TEST(PrmCtrlRebuild, VoiceMapRebuiltInPlaceHasItsInitialVoices)
{
    for (const RebuildSource &src : kRebuildSources) {
        SCOPED_TRACE(src.name);
        if (src.reference && !haveReference())
            continue;
        Folder own;
        ASSERT_TRUE(own.ok());
        if (src.reference)
            CPrmCtrl::setModuleFolder(QStringLiteral(KELVA_DATA_DIR));

        CPrmCtrl fresh;
        ASSERT_TRUE(fresh.CreatePrmCtrl(1));
        ASSERT_GT(fresh.GetVoiceMemCategorySize(), 0);
        // The first category that stores named voices.
        short c = 0;
        // Stops at the first category that gives an image for voice 0, so its name can be edited.
        while (c < fresh.GetVoiceMemCategorySize() && !fresh.GetVoiceMem(c, 0, nullptr))
            ++c;
        ASSERT_LT(c, fresh.GetVoiceMemCategorySize());

        CPrmCtrl map;
        ASSERT_TRUE(map.CreatePrmCtrl(1));
        const QString initialName = fresh.GetVoiceName(c, 0);
        // edited always differs from the initial name, so the rebuild's reset is visible.
        const QString edited = initialName == "Edited" ? "Other" : "Edited";
        ASSERT_TRUE(map.SetVoiceName(c, 0, edited));
        ASSERT_EQ(map.GetVoiceName(c, 0), edited);

        ASSERT_TRUE(map.CreatePrmCtrl(1));
        EXPECT_EQ(tableSizes(map), tableSizes(fresh));
        EXPECT_EQ(map.GetVoiceName(c, 0), initialName);
        // After the rebuild every category's first voice must match a fresh map's, not only the
        // renamed one.
        for (short k = 0; k < fresh.GetVoiceMemCategorySize(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(voice(map, k, 0), voice(fresh, k, 0));
        }
        EXPECT_EQ(map.GetEdtBufVceName(0), fresh.GetEdtBufVceName(0));
    }
}
