// The bulk engine on the fixture voice map, without an instrument: dumps of
// formats that carry no checksum or byte count, dumps whose address is not as
// long as the type's, a send whose port answers at once, a stop that waits
// for the memory lock, and builders that stop at a failed lookup.
#include "MapFixture.h"

#include "model/CBulk.h"
#include "model/CPrmCtrl.h"
#include "model/IMidiCtrlHost.h"

#include <QDeadlineTimer>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using MapFixture::Folder;
using MapFixture::hex;
using MapFixture::RecordingPort;

namespace {

uchar *u(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// The fixture's dump template with the device byte of device 0 (the test
// makes it F0 7D 00 00 00): the count at 4 and 5, the address from 6, the
// checksum from 4.
QByteArray dump(const QByteArray &address, const QByteArray &data, bool count = true, bool checksum = true)
{
    QByteArray m = hex("F07D0000");
    const int n = int(data.size());
    m += count ? QByteArray(1, char(n >> 8)) + QByteArray(1, char(n & 0xFF)) : QByteArray(2, '\0');
    m += address;
    m += data;
    if (checksum) {
        int sum = 0;
        for (int i = 4; i < m.size(); ++i)
            sum += uchar(m[i]);
        m += char((-sum) & 0x7F);
    }
    m += char(0xF7);
    return m;
}

class BulkEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        // Received dumps carry the device number in the template's device
        // byte: the fixture's own byte (10) could never match device 0.
        ASSERT_TRUE(folder.replace(folder.voiceFile(), "midi_format=5,F07D100000", "midi_format=5,F07D000000"));
    }

    bool build(const QByteArray &from = QByteArray(), const QByteArray &to = QByteArray())
    {
        if (!from.isEmpty() && !folder.replace(folder.voiceFile(), from, to))
            return false;
        map = std::make_unique<CPrmCtrl>();
        if (!map->CreatePrmCtrl(1))
            return false;
        map->SetMIDI(&port, 0);
        engine = map->GetBulk();
        QObject::connect(engine, &CBulk::bulkRcvErrorOccurred, engine, [this](int code) { errors.push_back(code); },
                         Qt::DirectConnection);
        return true;
    }
    void receive(const QByteArray &m) { engine->MidiRecieve(reinterpret_cast<const uchar *>(m.constData()), int(m.size())); }
    QByteArray editBuffer(const char *address, int n)
    {
        QByteArray a = hex(address);
        QByteArray out(n, '\0');
        for (int i = 0; i < n; ++i) {
            QByteArray p = a;
            p[2] = char(uchar(p[2]) + i);
            uchar v[4] = {};
            map->GetData(0, u(p), v);
            out[i] = char(v[0]);
        }
        return out;
    }

    Folder folder;
    std::unique_ptr<CPrmCtrl> map;
    CBulk *engine = nullptr;
    RecordingPort port;
    std::vector<int> errors;
};

} // namespace

// The preset request's range has no header: its dumps go to the edit buffer.
// A format that declares no count and no checksum still has its data length
// checked against the block.
TEST_F(BulkEngine, FormatsWithoutCountOrChecksumCheckWhatTheyHave)
{
    ASSERT_TRUE(build("byte_count_pos=4\r\nadrs_pos=6\r\nchecksum=4,0", "byte_count_pos=-1\r\nadrs_pos=6\r\nchecksum=-1,0"));
    const QByteArray name = QByteArray("Organ   ") + char(0x30) + char(0x05);
    engine->PresetBulkReq(0, -1);
    receive(dump(hex("400000"), name, false, false));
    EXPECT_EQ(editBuffer("400000", 10), name);
    engine->ContinueRequest(0, false);
    EXPECT_TRUE(errors.empty());

    engine->PresetBulkReq(0, -1);
    receive(dump(hex("400000"), QByteArray("Short"), false, false));
    engine->ContinueRequest(0, false);
    EXPECT_EQ(errors, std::vector<int>{2});
    EXPECT_EQ(editBuffer("400000", 10), name);
}

// A dump format whose addresses are shorter than the type's: the data does not
// name a parameter of the type, and nothing is stored (the third address byte
// is not taken from the data).
TEST_F(BulkEngine, ADumpAddressIsReadAtTheDumpsOwnLength)
{
    ASSERT_TRUE(build("adrs_pos=6\r\nchecksum=4,0\r\nheader=0\r\nadrsLen=3", "adrs_pos=6\r\nchecksum=4,0\r\nheader=0\r\nadrsLen=2"));
    const QByteArray before = editBuffer("400000", 10);
    engine->PresetBulkReq(0, -1);
    // Read with three address bytes this would be 40 00 00 and nine bytes.
    receive(dump(hex("4000"), QByteArray(1, '\0') + QByteArray("Organ    ")));
    EXPECT_EQ(editBuffer("400000", 10), before);
    engine->ContinueRequest(0, false);
    EXPECT_TRUE(errors.empty());
}

namespace {

// A port that stops the engine from another thread inside its write, as a
// receiver answering at once would, and notes whether the stop got through
// while the write was still running.
class StoppingPort : public RecordingPort
{
public:
    int write(int count, const void *bytes) override
    {
        RecordingPort::write(count, bytes);
        if (!engine || stopped.load())
            return 1;
        stopper = std::thread([this] {
            engine->StopRequests();
            done.release();
        });
        // A stop locked out until the write returns must not hang the
        // test: it is joined after the send.
        stopped = done.tryAcquire(1, 5000);
        return 1;
    }
    CBulk *engine = nullptr;
    std::atomic<bool> stopped{false};
    QSemaphore done;
    std::thread stopper;
};

} // namespace

TEST_F(BulkEngine, APortThatStopsInsideItsWriteIsNotLockedOut)
{
    ASSERT_TRUE(build());
    StoppingPort stopping;
    stopping.engine = engine;
    map->SetMIDI(&stopping, 0);
    ASSERT_TRUE(engine->BulkOutLibVce(0, 0));
    if (stopping.stopper.joinable())
        stopping.stopper.join();
    EXPECT_TRUE(stopping.stopped.load());
    EXPECT_EQ(engine->GetRequestState(), int(CBulk::StateIdle));
    EXPECT_EQ(engine->GetSendListSize(), 0);
    EXPECT_EQ(stopping.messages().size(), 1);
    EXPECT_EQ(engine->ContinueSend(), 0);
}

namespace {

// The map, with the memory lock recorded: which request state a stop found
// when it took the lock and when it gave it back.
class LockRecordingOwner : public IBulkMapOwner
{
public:
    explicit LockRecordingOwner(CPrmCtrl *map)
        : m_map(map)
    {
    }
    IMidiCtrlHost *GetMidiCtrlHost() override { return m_map; }
    bool GetBlkPrm(short type, uchar *address, BLK &block, BLKPRM &group) override
    {
        return m_map->GetBlkPrm(type, address, block, group);
    }
    int GetBlkAdrsCount(int tpl) override { return m_map->GetBlkAdrsCount(tpl); }
    bool CopyToEditBuff(short category, short voice, bool all) override
    {
        return m_map->CopyToEditBuff(category, voice, all);
    }
    void MultiReceived() override {}
    void StorePresetVoice() override {}
    void LockMemory(bool on) override { states.push_back({on, engine->GetRequestState()}); }
    bool IsMuteStatus(int) const override { return false; }
    bool IsSoloStatus(int) const override { return false; }
    void SetMuteStatus(int, bool, bool) override {}
    void SetSoloStatus(int, bool, bool) override {}

    CBulk *engine = nullptr;
    std::vector<std::pair<bool, int>> states;

private:
    CPrmCtrl *m_map;
};

} // namespace

// A stop comes from any thread; the receive path runs under the memory lock,
// so the stop changes the request under that lock too.
TEST_F(BulkEngine, AStopChangesTheRequestUnderTheMemoryLock)
{
    ASSERT_TRUE(build());
    CBulk own;
    LockRecordingOwner owner(map.get());
    owner.engine = &own;
    own.InitSet(&owner, map->GetEditorBlk(), map->GetVceMem(), const_cast<CMidiFormat *>(map->GetMidiFormat()));
    ASSERT_TRUE(own.MakeList(map->GetDefinitionPath()));
    own.BulkReq(0, -1);
    ASSERT_EQ(own.GetRequestState(), int(CBulk::StateBankReq));
    own.StopRequests();
    const std::vector<std::pair<bool, int>> expected = {{true, CBulk::StateBankReq}, {false, CBulk::StateIdle}};
    EXPECT_EQ(owner.states, expected);
}

// A stored voice without one of the blocks the send names: the queueing ends
// there, with neither footer nor parameter changes after it; the same for
// the edit buffer.
TEST_F(BulkEngine, BuildersStopQueueingAtAFailedLookup)
{
    const QByteArray item = "[CurVoice]\r\nheader=0,FF0000,000000,000000\r\nhooter=0,FF0000,000000,000000\r\n"
                            "blkSize=2\r\nsize=1\r\n0=0,400000,400000,400000\r\n";
    const QByteArray failing = "[CurVoice]\r\nheader=0,7E0000,000000,000000\r\nhooter=0,7E0100,000000,000000\r\n"
                               "blkSize=2\r\nsize=2\r\n0=0,7F0000,7F0000,7F0000\r\n1=0,400000,400000,400000\r\n"
                               "ParameterChangeSize=1\r\n0=0,400008,400008,400008\r\n";
    ASSERT_TRUE(build(item, failing));
    const auto sendAll = [&] {
        while (engine->ContinueSend() != 0) {
        }
        QList<QByteArray> addresses;
        for (const QByteArray &m : port.messages())
            addresses.append(m.mid(m.size() > 9 && uchar(m[4]) == 0 ? 6 : 4, 3).toHex());
        port.clear();
        return addresses;
    };
    // The selection (40 00 08), the header dump (7E 00 00), then nothing.
    ASSERT_TRUE(engine->BulkOutLibVce(0, 0));
    EXPECT_EQ(sendAll(), (QList<QByteArray>{"400008", "7e0000"}));
    engine->BulkOutEditBufVce(0, 0, 0, 0);
    EXPECT_EQ(sendAll(), (QList<QByteArray>{"400008", "7e0000"}));
}
