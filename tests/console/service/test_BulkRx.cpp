// Bulk receive against the virtual instrument: the multi, the special request
// and its plain fall-back, user and preset voices, the edit buffer, and the
// faults a receive must refuse without leaving anything half stored.
#include "BulkRig.h"

#include "model/CMidiCtrl.h"
#include "support/RecordingPort.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <thread>

using namespace BulkRig;
using Event = VirtualInstrument::Event;

namespace {

QList<QByteArray> multiAddresses(Rig &rig)
{
    return Rig::itemAddresses(rig.multi, 0, 0);
}

// The editor's multi (stored voice and edit buffer) against the instrument's.
void expectMultiEqual(Rig &rig)
{
    const QList<QByteArray> addresses = multiAddresses(rig);
    ASSERT_EQ(addresses.size(), 21);
    for (const QByteArray &a : addresses) {
        const QByteArray expected = rig.instrument.dumpData(a);
        ASSERT_FALSE(expected.isEmpty()) << a.toHex().constData();
        EXPECT_EQ(Rig::storedDump(rig.multi, 0, 0, a), expected) << a.toHex().constData();
        EXPECT_EQ(Rig::editDump(rig.multi, a), expected) << a.toHex().constData();
    }
}

int count(const QList<VirtualInstrument::Received> &log, Event e)
{
    int n = 0;
    for (const auto &r : log)
        n += r.event == e;
    return n;
}

// One framed dump as the instrument sends it (for feeding the engine directly).
QByteArray dump(const QByteArray &address, const QByteArray &data, int declared = -1)
{
    QByteArray m = hex("F07D005F");
    const int n = declared >= 0 ? declared : int(data.size());
    m.append(char(n >> 8)).append(char(n & 0xFF)).append(address).append(data);
    m.append(char(CMidiCtrl::GetCheckSum(reinterpret_cast<const uchar *>(m.constData()) + 4, short(m.size() - 4))));
    m.append(char(0xF7));
    return m;
}


void feed(Rig &rig, const QByteArray &m)
{
    rig.receiver->read(int(m.size()), m.constData(), true, false);
}

// A receiver as the session object is one: slots named in signature texts.
class Slots : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> bulks{0};
    std::atomic<bool> onCallerThread{false};
    QThread *caller = nullptr;
public slots:
    void onRcvBulk()
    {
        ++bulks;
        onCallerThread = QThread::currentThread() == caller;
    }
};

} // namespace

TEST(BulkRx, ReceiverConnectedTwiceHearsOnceOnTheMidiThreadUntilStopped)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    CBulk *bulk = rig.voice.GetBulk();
    Slots receiver;
    // A retry connects again.
    ASSERT_TRUE(bulk->ConnectReceiver(SIGNAL(bulkRecieved()), &receiver, SLOT(onRcvBulk())));
    bulk->ConnectReceiver(SIGNAL(bulkRecieved()), &receiver, SLOT(onRcvBulk()));
    const QByteArray header = dump(hex("0E0000"), QByteArray());
    std::thread midi([&] {
        receiver.caller = QThread::currentThread();
        feed(rig, header);
    });
    midi.join();
    EXPECT_EQ(receiver.bulks.load(), 1);
    EXPECT_TRUE(receiver.onCallerThread.load());
    // A stopped transfer reports nothing more.
    rig.locked([&] { bulk->StopRequests(); });
    feed(rig, header);
    EXPECT_EQ(receiver.bulks.load(), 1);
}

TEST(BulkRx, MultiArrivesThroughTheSpecialRequestByteForByte)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(7);
    BulkRig::useKnownBanks(rig.instrument);
    rig.locked([&] { rig.multi.GetBulk()->MultiReq(30); });
    ASSERT_TRUE(Rig::waitFor([&] { return !rig.multiLog.progress().empty(); }));
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));

    const auto log = rig.instrument.received();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().event, Event::SpecialRequest);
    EXPECT_EQ(count(log, Event::BulkRequest), 0);
    // Header, 21 dumps and footer reached the engine.
    EXPECT_EQ(rig.multiLog.bulks(), 23);
    EXPECT_EQ(rig.multiLog.progress().back(), 100);
    EXPECT_TRUE(rig.multiLog.errors().empty());
    EXPECT_EQ(rig.multi.GetBulk()->GetRequestState(), CBulk::StateIdle);
    EXPECT_EQ(CBulk::SpecialRequestInterval(), 30);
    expectMultiEqual(rig);
}

TEST(BulkRx, IgnoredSpecialRequestFallsBackToThePlainOne)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(11);
    BulkRig::useKnownBanks(rig.instrument);
    VirtualInstrument::Faults faults;
    faults.ignoreSpecialRequests = true;
    rig.instrument.setFaults(faults);

    rig.locked([&] { rig.multi.GetBulk()->MultiReq(30); });
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    EXPECT_EQ(rig.multiLog.bulks(), 0);
    // What the session object does when its time-out passes without a dump.
    rig.locked([&] { rig.multi.GetBulk()->MultiReq(-1); });
    ASSERT_TRUE(Rig::waitFor([&] { return !rig.multiLog.progress().empty(); }));

    const auto log = rig.instrument.received();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.at(0).event, Event::SpecialRequestIgnored);
    EXPECT_EQ(log.at(1).event, Event::BulkRequest);
    EXPECT_EQ(log.at(1).address, hex("0E7F00"));
    EXPECT_EQ(rig.multiLog.progress().back(), 100);
    EXPECT_EQ(CBulk::SpecialRequestInterval(), -1);
    expectMultiEqual(rig);
}

TEST(BulkRx, SpecialRequestCarriesTheIntervalAsADataByte)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    const struct {
        int interval;
        const char *wire;
    } cases[] = {
        {100, "F07D205F127F0064F7"},
        {127, "F07D205F127F007FF7"},
        {300, "F07D205F127F007FF7"}, // never a status byte inside the message
        {0, "F07D205F127F0000F7"},
        {-1, "F07D205F0E7F00F7"},
    };
    for (const auto &c : cases) {
        RecordingPort port;
        rig.multi.SetMIDI(&port, 0);
        rig.locked([&] { rig.multi.GetBulk()->MultiReq(c.interval); });
        rig.multi.SetMIDI(rig.link->port(), 0);
        const QList<QByteArray> sent = port.messages();
        ASSERT_EQ(sent.size(), 1) << c.interval;
        EXPECT_EQ(sent.first().toHex().toUpper(), QByteArray(c.wire)) << c.interval;
    }
}

// Faults of a multi receive. Every row: exactly the errors listed, the
// editor's multi as it was, and every later dump ignored until the next
// request, which then succeeds.
TEST(BulkRx, FaultsAreReportedOnceAndLeaveMemoryUnchanged)
{
    enum Inject { None, DumpBeforeRequest, TruncatedWithEnd, TruncatedWithoutEnd, LongerThanBlock };
    const struct {
        const char *name;
        bool corruptChecksum;
        bool wrongByteCount;
        bool dropDump;
        int faultyDump;
        Inject inject;
        std::vector<int> errors;
    } cases[] = {
        {"checksum", true, false, false, 4, None, {1}},
        {"byte count", false, true, false, 9, None, {2}},
        {"data set count", false, false, true, 20, None, {3}},
        {"dump before any request", false, false, false, 0, DumpBeforeRequest, {}},
        {"truncated, framed", false, false, false, 0, TruncatedWithEnd, {2}},
        {"truncated, no F7", false, false, false, 0, TruncatedWithoutEnd, {1}},
        {"longer than its block", false, false, false, 0, LongerThanBlock, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.ok());
        rig.instrument.fillPattern(3);
        BulkRig::useKnownBanks(rig.instrument);
        CBulk *bulk = rig.multi.GetBulk();
        const QList<QByteArray> addresses = multiAddresses(rig);
        QList<QByteArray> before;
        for (const QByteArray &a : addresses)
            before.append(Rig::storedDump(rig.multi, 0, 0, a) + Rig::editDump(rig.multi, a));
        const QByteArray common = addresses.first();
        const QByteArray commonData = rig.instrument.dumpData(common);

        if (c.inject == None) {
            VirtualInstrument::Faults f;
            f.corruptChecksum = c.corruptChecksum;
            f.wrongByteCount = c.wrongByteCount;
            f.dropDump = c.dropDump;
            f.faultyDump = c.faultyDump;
            rig.instrument.setFaults(f);
            rig.locked([&] { bulk->MultiReq(-1); });
            ASSERT_TRUE(rig.link->waitUntilIdle(10000));
        } else if (c.inject == DumpBeforeRequest) {
            feed(rig, dump(common, commonData));
            EXPECT_EQ(rig.multiLog.bulks(), 1); // recognised, not taken
        } else {
            // A silent instrument: the test plays its part.
            VirtualInstrument::Faults f;
            f.silent = true;
            rig.instrument.setFaults(f);
            rig.locked([&] { bulk->MultiReq(-1); });
            feed(rig, dump(hex("0E7F00"), QByteArray()));
            QByteArray wrong = commonData;
            wrong[0] = char((wrong.at(0) + 1) & 0x7F);
            if (c.inject == TruncatedWithEnd)
                feed(rig, dump(common, wrong.left(wrong.size() - 5)));
            else if (c.inject == TruncatedWithoutEnd)
                feed(rig, dump(common, wrong).left(20));
            else if (c.inject == LongerThanBlock)
                feed(rig, dump(common, wrong + QByteArray(3, '\x01')));
        }
        EXPECT_EQ(rig.multiLog.errors(), c.errors);
        for (int i = 0; i < addresses.size(); ++i)
            EXPECT_EQ(Rig::storedDump(rig.multi, 0, 0, addresses.at(i)) + Rig::editDump(rig.multi, addresses.at(i)),
                      before.at(i))
                << addresses.at(i).toHex().constData();

        if (!c.errors.empty()) {
            EXPECT_TRUE(bulk->IsBulkReceiveError());
            // Later dumps are ignored until the next reset.
            const int bulks = rig.multiLog.bulks();
            feed(rig, dump(common, commonData));
            feed(rig, dump(hex("0F7F00"), QByteArray()));
            EXPECT_EQ(rig.multiLog.bulks(), bulks);
            EXPECT_EQ(rig.multiLog.errors(), c.errors);
        }
        // The next request starts afresh and succeeds.
        rig.instrument.setFaults(VirtualInstrument::Faults());
        rig.multiLog.clear();
        rig.locked([&] { bulk->MultiReq(-1); });
        ASSERT_TRUE(Rig::waitFor([&] { return !rig.multiLog.progress().empty(); }));
        EXPECT_TRUE(rig.multiLog.errors().empty());
        expectMultiEqual(rig);
    }
}

TEST(BulkRx, RepeatedHeaderIsCountedButNotStored)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    VirtualInstrument::Faults silent;
    silent.silent = true;
    rig.instrument.setFaults(silent);
    rig.instrument.fillPattern(5);
    CBulk *bulk = rig.voice.GetBulk();
    const QList<QByteArray> addresses = Rig::itemAddresses(rig.voice, 0, 0);
    ASSERT_EQ(addresses.size(), 11);

    // Voice 0 of bank 0 arrives completely.
    rig.locked([&] { bulk->BulkReq(0, -1); });
    feed(rig, dump(hex("0E0000"), QByteArray()));
    for (const QByteArray &a : addresses)
        feed(rig, dump(a, rig.instrument.voiceDumpData(0, 0, a)));
    feed(rig, dump(hex("0F0000"), QByteArray()));
    for (const QByteArray &a : addresses)
        ASSERT_EQ(Rig::storedDump(rig.voice, 0, 0, a), rig.instrument.voiceDumpData(0, 0, a));

    // The header of voice 0 comes again with other data: nothing is stored,
    // its footer completes nothing, and no error is reported.
    feed(rig, dump(hex("0E0000"), QByteArray()));
    for (const QByteArray &a : addresses)
        feed(rig, dump(a, rig.instrument.voiceDumpData(0, 1, a)));
    feed(rig, dump(hex("0F0000"), QByteArray()));
    for (const QByteArray &a : addresses)
        EXPECT_EQ(Rig::storedDump(rig.voice, 0, 0, a), rig.instrument.voiceDumpData(0, 0, a));
    EXPECT_TRUE(rig.voiceLog.errors().empty());
    EXPECT_FALSE(bulk->IsBulkReceiveError());
    EXPECT_EQ(bulk->GetRequestState(), CBulk::StateBankReq);
}

TEST(BulkRx, UserBankArrivesVoiceByVoiceWithRisingProgress)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(21);
    // Two ranges: the next bank is asked for only after the last voice of the
    // first is in.
    const int category = 3; // Normal User 1 + 2 + Drum User
    rig.locked([&] { rig.voice.GetBulk()->BulkReq(category, 10); });
    ASSERT_TRUE(Rig::waitFor([&] {
        const auto p = rig.voiceLog.progress();
        return !p.empty() && p.back() == 100;
    }, 60000));
    const auto progress = rig.voiceLog.progress();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(rig.voiceLog.errors().empty());
    for (short bank : {0, 1, 2}) {
        const int voices = rig.voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        const QList<QByteArray> addresses = Rig::itemAddresses(rig.voice, bank, 0);
        for (short v = 0; v < voices; ++v)
            for (const QByteArray &a : addresses)
                ASSERT_EQ(Rig::storedDump(rig.voice, bank, v, a), rig.instrument.voiceDumpData(bank, v, a))
                    << bank << " " << v << " " << a.toHex().constData();
    }
    // Every request went out once: one per voice of the three banks.
    const auto log = rig.instrument.received();
    EXPECT_EQ(count(log, Event::SpecialRequest), 128 + 128 + 32);
}

TEST(BulkRx, PresetVoicesArriveAndTheCacheIsWritten)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(33);
    // The cache goes to a user data folder of this test's own.
    QTemporaryDir home;
    // (the tests run with the standard paths' test mode, under HOME)
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Given back however the test ends: later tests write under the real one.
    const auto restoreHome = qScopeGuard([&oldHome] { qputenv("HOME", oldHome); });
    ASSERT_TRUE(CPrmCtrl::userPresetVoicePath().startsWith(home.path()));
    CBulk *bulk = rig.voice.GetBulk();
    ASSERT_GT(bulk->GetPresetBulkReqCategorySize(), 0);
    rig.locked([&] { bulk->PresetBulkReq(0, -1); });
    ASSERT_TRUE(Rig::waitFor([&] {
        const auto p = rig.voiceLog.progress();
        return !p.empty() && p.back() == 100;
    }, 60000));
    EXPECT_TRUE(rig.voiceLog.errors().empty());
    for (short bank = 6; bank <= 10; ++bank) {
        const int voices = rig.voice.GetVoiceMemCategoryInfo(bank).voiceNum;
        ASSERT_GT(voices, 0);
        const QList<QByteArray> addresses = Rig::itemAddresses(rig.voice, bank == 10 ? 2 : 0, 0);
        for (short v = 0; v < voices; v += 17)
            for (const QByteArray &a : addresses)
                ASSERT_EQ(Rig::storedDump(rig.voice, bank, v, a), rig.instrument.voiceDumpData(bank, v, a))
                    << bank << " " << v;
    }
    EXPECT_TRUE(QFileInfo::exists(CPrmCtrl::userPresetVoicePath()));
    EXPECT_TRUE(rig.voice.HasPresetVoices());
    // What was written reads back into a fresh map.
    CPrmCtrl reader;
    ASSERT_TRUE(reader.CreatePrmCtrl(1));
    ASSERT_TRUE(reader.LoadPresetVoice(CPrmCtrl::userPresetVoicePath()));
    for (const QByteArray &a : Rig::itemAddresses(rig.voice, 0, 0))
        EXPECT_EQ(Rig::storedDump(reader, 6, 3, a), rig.instrument.voiceDumpData(6, 3, a));
}

TEST(BulkRx, EditBufferArrivesInTheEditBuffer)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(9);
    CBulk *bulk = rig.multi.GetBulk();
    rig.locked([&] { bulk->ZantorEditBuffBulkReq(-1); });
    ASSERT_TRUE(Rig::waitFor([&] {
        const auto p = rig.multiLog.progress();
        return !p.empty() && p.back() == 100;
    }));
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    EXPECT_TRUE(rig.multiLog.errors().empty());
    // The first edit-buffer dump set (the normal voice) is in the edit buffer.
    EXPECT_EQ(bulk->GetEditBuffCategory(), 0);
    const QList<BULKADRSINFO> ranges = rig.voice.GetBulk()->GetBulkOutEditBuffItemInfo(0).ranges;
    ASSERT_EQ(ranges.size(), 11);
    for (const BULKADRSINFO &r : ranges)
        EXPECT_EQ(Rig::editDump(rig.multi, r.base), rig.instrument.dumpData(r.base)) << r.base.toHex().constData();
}

TEST(BulkRx, IdentityReplyOfASupportedModelOnly)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    CBulk *bulk = rig.voice.GetBulk();
    const struct {
        const char *bytes;
        bool reply;
    } cases[] = {
        {"F07E0006024300413306000000007FF7", false}, // 16 bytes, F7 late
        {"F07E00060243004133060000007FF7", true},
        {"F07E7F060243004134060000007FF7", true},    // broadcast, the other model
        {"F07E05060243004133060000007FF7", false},   // another device
        {"F07E00060243004135060000007FF7", false},   // another model
        {"F07E000602430041330600007FF7", false},     // 14 bytes
    };
    for (const auto &c : cases) {
        const QByteArray m = QByteArray::fromHex(c.bytes);
        EXPECT_EQ(bulk->IsIdentityReply(reinterpret_cast<const uchar *>(m.constData()), int(m.size())), c.reply)
            << c.bytes;
    }
    // And on the wire: the instrument answers the request.
    rig.locked([&] { bulk->IdentityReq(); });
    ASSERT_TRUE(Rig::waitFor([&] { return rig.voiceLog.identityReplies() == 1; }));
}

TEST(BulkRx, DumpChecksFollowTheFraming)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    CBulk *bulk = rig.voice.GetBulk();
    MIDI_FRMT f;
    f.checksum = 4;
    f.byte_count_pos = 4;
    f.adrs_pos = 6;
    f.adrsLen = 3;
    // Byte count 00 05: five data bytes pass, 00 06 fails.
    const QByteArray good = dump(hex("410000"), hex("0102030405"));
    QByteArray bad = good;
    bad[5] = 6;
    const auto *g = reinterpret_cast<const uchar *>(good.constData());
    EXPECT_TRUE(bulk->TestByteCount(g, int(good.size()), f));
    EXPECT_FALSE(bulk->TestByteCount(reinterpret_cast<const uchar *>(bad.constData()), int(bad.size()), f));
    EXPECT_TRUE(bulk->TestCheckSum(g, int(good.size()), f));
    // Only the given length is read: the F7 beyond it does not count.
    EXPECT_FALSE(bulk->TestCheckSum(g, int(good.size()) - 1, f));
    EXPECT_FALSE(bulk->TestByteCount(g, int(good.size()) - 1, f));
    // Checksum start 5, bytes 10 20 30: the checksum byte is 0x20.
    MIDI_FRMT s;
    s.checksum = 5;
    const QByteArray sum = hex("F000000000102030") + QByteArray(1, char(0x20)) + hex("F7");
    EXPECT_TRUE(bulk->TestCheckSum(reinterpret_cast<const uchar *>(sum.constData()), int(sum.size()), s));
    // Device byte: the device number or 7F with the template's high nibble.
    const struct {
        unsigned char device;
        bool pass;
    } devices[] = {{0x00, true}, {0x7F, false}, {0x01, false}, {0x10, false}};
    for (const auto &d : devices) {
        QByteArray m = good;
        m[2] = char(d.device);
        EXPECT_EQ(bulk->TestBasicFormat(reinterpret_cast<const uchar *>(m.constData()), int(m.size())), d.pass)
            << int(d.device);
    }
    EXPECT_FALSE(bulk->TestBasicFormat(g, 3));
}

#include "test_BulkRx.moc"
