// Bulk transmit against the virtual instrument: the multi after edits, single
// voices, the edit buffer, the multiple bulk with its segments, and a stop
// from another thread.
#include "BulkRig.h"


#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace BulkRig;
using Event = VirtualInstrument::Event;

namespace {

uchar *u(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

void expectBankSent(Rig &rig, short bank)
{
    const int voices = rig.voice.GetVoiceMemCategoryInfo(bank).voiceNum;
    ASSERT_GT(voices, 0);
    const QList<QByteArray> addresses = Rig::itemAddresses(rig.voice, bank, 0);
    for (short v = 0; v < voices; ++v)
        for (const QByteArray &a : addresses)
            ASSERT_EQ(rig.instrument.voiceDumpData(bank, v, a), Rig::storedDump(rig.voice, bank, v, a))
                << bank << " " << v << " " << a.toHex().constData();
}

// Makes the editor's bank differ from the instrument's.
void scramble(Rig &rig, short bank, int seed)
{
    const int voices = rig.voice.GetVoiceMemCategoryInfo(bank).voiceNum;
    for (short v = 0; v < voices; ++v) {
        int size = 0;
        uchar *image = rig.voice.GetVoiceMem(bank, v, &size);
        for (int i = 0; i < size; ++i)
            image[i] = uchar((i * 7 + v * 13 + seed) & 0x7F);
    }
}

} // namespace

TEST(BulkTx, EditsThenMultiTransmitInOrder)
{
    // A selection row is sent before the dumps when the map asks for one.
    Rig rig([](Rig &r) {
        r.replace(r.multiFile(), "0=SelMulti\r\nmode=2", "0=SelMulti\r\nmode=0");
    });
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(1);

    // Edits reach the instrument as parameter changes.
    QByteArray common = hex("360010");
    unsigned char value = 0x21;
    bool linked = false;
    ASSERT_TRUE(rig.locked([&] {
        return rig.multi.SetData(0, u(common), &value, linked, LINK_ON, MIDI_ON, false, 0xFF);
    }));
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    EXPECT_EQ(rig.instrument.parameter(common, 1), QByteArray(1, char(0x21)));

    // The multi as the editor holds it goes out; part 4 muted in the editor.
    rig.locked([&] {
        rig.multi.CopyFromEditBuff(0, 0);
        rig.multi.SetMuteStatus(4, true, false);
    });
    rig.instrument.clearReceived();
    CBulk *bulk = rig.multi.GetBulk();
    ASSERT_TRUE(rig.locked([&] { return bulk->BulkOutMulti(); }));
    EXPECT_EQ(bulk->GetRequestState(), CBulk::StateMultiSend);
    rig.pump(bulk);
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    EXPECT_EQ(bulk->GetRequestState(), CBulk::StateIdle);

    const QList<QByteArray> addresses = Rig::itemAddresses(rig.multi, 0, 0);
    ASSERT_EQ(addresses.size(), 21);
    for (const QByteArray &a : addresses) {
        QByteArray expected = Rig::storedDump(rig.multi, 0, 0, a);
        if (a == hex("370400"))
            expected[0x0D] = 0; // the muted part's volume, sent after the dumps
        EXPECT_EQ(rig.instrument.dumpData(a), expected) << a.toHex().constData();
    }

    // Selection, header, the dumps in table order, footer, then the part
    // status sent again (the muted part's volume).
    const auto log = rig.instrument.received();
    ASSERT_GE(log.size(), 24);
    EXPECT_EQ(log.at(0).event, Event::ParameterStored);
    EXPECT_EQ(log.at(0).address, hex("000000"));
    EXPECT_EQ(log.at(1).event, Event::HeaderTaken);
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(log.at(2 + i).event, Event::DumpStored) << i;
        EXPECT_EQ(log.at(2 + i).address, addresses.at(i)) << i;
    }
    EXPECT_EQ(log.at(23).event, Event::FooterTaken);
    bool muteSent = false;
    for (int i = 24; i < log.size(); ++i)
        muteSent = muteSent || (log.at(i).event == Event::ParameterStored && log.at(i).address == hex("37040D"));
    EXPECT_TRUE(muteSent);
    EXPECT_EQ(rig.instrument.parameter(hex("37040D"), 1), QByteArray(1, '\0'));
    const auto progress = rig.multiLog.sendProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100 * 1000);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(BulkTx, StoredVoiceAndEditBufferGoToTheInstrumentsEditBuffer)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(2);
    scramble(rig, 0, 5);
    CBulk *bulk = rig.voice.GetBulk();
    const QList<BULKADRSINFO> ranges = bulk->GetBulkOutEditBuffItemInfo(0).ranges;
    ASSERT_EQ(ranges.size(), 11);

    ASSERT_TRUE(rig.locked([&] { return bulk->BulkOutLibVce(0, 5); }));
    rig.pump(bulk);
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    for (const BULKADRSINFO &r : ranges)
        EXPECT_EQ(rig.instrument.dumpData(r.base), Rig::storedDump(rig.voice, 0, 5, r.base));
    // A voice send does not touch the part status.
    const auto log = rig.instrument.received();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().event, Event::FooterTaken);

    // The editor's edit buffer, current data.
    rig.locked([&] { rig.voice.CopyToEditBuff(0, 9, false); });
    rig.locked([&] { bulk->BulkOutEditBufVce(0, 0, 0, 0); });
    EXPECT_EQ(bulk->GetEditBuffCategory(), 0);
    rig.pump(bulk);
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    for (const BULKADRSINFO &r : ranges)
        EXPECT_EQ(rig.instrument.dumpData(r.base), Rig::editDump(rig.voice, r.base));
    for (const BULKADRSINFO &r : ranges)
        EXPECT_EQ(Rig::editDump(rig.voice, r.base), Rig::storedDump(rig.voice, 0, 9, r.base));
}

TEST(BulkTx, MultipleBulkReportsProgressPerSegment)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.instrument.fillPattern(8);
    scramble(rig, 0, 1);
    scramble(rig, 2, 2);
    CBulk *bulk = rig.voice.GetBulk();
    rig.locked([&] {
        bulk->BulkOutMultipleBulkHeader();
        bulk->BulkOutCategory(0, 0);
        bulk->BulkOutCategory(2, 0);
    });
    // Nothing goes out before the closing footer.
    EXPECT_TRUE(rig.instrument.received().isEmpty());
    const int queued = bulk->GetSendListSize();
    EXPECT_EQ(queued, 1 + 128 * 13 + 32 * 78);
    rig.locked([&] { bulk->BulkOutMultipleBulkFooter(); });
    rig.pump(bulk);
    ASSERT_TRUE(rig.link->waitUntilIdle(10000));
    expectBankSent(rig, 0);
    expectBankSent(rig, 2);
    const auto progress = rig.voiceLog.sendProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100 * 1000 + 2);
    // Segment 0 runs to 99 before segment 1 starts again from 0.
    bool sawSecond = false;
    int last = -1;
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        const int segment = progress[i] % 1000;
        const int percent = progress[i] / 1000;
        if (segment == 1 && !sawSecond) {
            sawSecond = true;
            EXPECT_EQ(last, 99);
            EXPECT_EQ(percent, 0);
        }
        if (segment == 0)
            last = percent;
    }
    EXPECT_TRUE(sawSecond);
}

TEST(BulkTx, StopFromAnotherThreadEndsTheSend)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    CBulk *bulk = rig.voice.GetBulk();
    // Only the send list is shared here: no receiver whose connection the
    // stop would take away under a running report.
    QObject::disconnect(bulk, nullptr, nullptr, nullptr);
    rig.locked([&] { bulk->BulkOutCategory(0, 0); });
    std::atomic<int> sent{0};
    std::thread pump([&] {
        // Past the first 50 messages the pump slows down, so that the stop
        // lands inside the send even on a loaded machine.
        while (bulk->ContinueSend()) {
            if (++sent > 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (sent.load() < 50)
        std::this_thread::yield();
    bulk->StopRequests();
    pump.join();
    EXPECT_LT(sent.load(), 128 * 13);
    EXPECT_EQ(bulk->GetSendListSize(), 0);
    EXPECT_EQ(bulk->ContinueSend(), 0);
    EXPECT_EQ(bulk->GetRequestState(), CBulk::StateIdle);
}

// The end of a send is told once, to its receivers: complete (before its
// 100 %, whose receivers may stop the engine), stopped, or superseded when
// another party starts a transfer on the map, which drops what was still
// queued. A send its own owner starts again (a retry, its next step) is not
// ended.
TEST(BulkTx, EverySendEndIsToldOnceAndASupersededSendSendsNoMore)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    CBulk *bulk = rig.voice.GetBulk();
    QObject owner, other;
    QStringList told;
    const auto listen = [&] {
        QObject::connect(
            bulk, &CBulk::bulkTransferEnded, &owner, [&](int how) { told.append(QStringLiteral("end %1").arg(how)); },
            Qt::DirectConnection);
        QObject::connect(
            bulk, &CBulk::bulkSendProgressChanged, &owner,
            [&](int percent, int) {
                if (percent == 100)
                    told.append(QStringLiteral("100 %"));
            },
            Qt::DirectConnection);
    };
    // The owner's bank send, one message out, under the memory lock.
    const auto startBank = [&] {
        bulk->BeginTransfer(&owner);
        listen();
        bulk->BulkOutCategory(0, 0);
        bulk->ContinueSend();
    };
    const QString completed = QStringLiteral("end %1").arg(int(BulkTransferEnd::Completed));
    const QString stopped = QStringLiteral("end %1").arg(int(BulkTransferEnd::Stopped));
    const QString superseded = QStringLiteral("end %1").arg(int(BulkTransferEnd::Superseded));

    // A voice alone, as another party sends it: how many messages it makes.
    int voiceMessages = 0;
    rig.locked([&] {
        bulk->BeginTransfer(&other);
        bulk->BulkOutLibVce(0, 0);
        voiceMessages = bulk->GetSendListSize();
    });
    ASSERT_GT(voiceMessages, 0);
    listen();
    rig.pump(bulk);
    EXPECT_EQ(told, QStringList({completed, QStringLiteral("100 %")}));

    // A bank stopped, then stopped again.
    told.clear();
    rig.locked(startBank);
    bulk->StopRequests();
    bulk->StopRequests();
    EXPECT_EQ(told, QStringList({stopped}));

    // Started again by its owner: still the same transfer.
    told.clear();
    rig.locked([&] {
        startBank();
        bulk->BeginTransfer(&owner);
    });
    EXPECT_TRUE(told.isEmpty());
    bulk->StopRequests();

    // Taken over: the bank's rest is dropped, the other party's voice alone
    // goes out.
    told.clear();
    const int before = int(rig.instrument.received().size());
    rig.locked([&] {
        startBank();
        bulk->BeginTransfer(&other);
        EXPECT_EQ(told, QStringList({superseded}));
        bulk->BulkOutLibVce(0, 0);
        EXPECT_EQ(bulk->GetSendListSize(), voiceMessages);
    });
    rig.pump(bulk);
    ASSERT_TRUE(rig.link->waitUntilIdle(5000));
    // The bank's first two messages, then the voice.
    EXPECT_EQ(int(rig.instrument.received().size()) - before, 2 + voiceMessages);
    EXPECT_EQ(told.filter(QStringLiteral("end")), QStringList({superseded}))
        << "told once: the other party's end is not the owner's";
}

// A message the port refuses (it was lost) ends its transfer there, as a
// stop does: told once (PortLost), no 100 % after it, nothing more written,
// the engine idle with nothing queued. A send ends at the message refused; a
// receive at its request, to which no answer can come.
TEST(BulkTx, AMessageThePortRefusesEndsTheTransferAndNothingMoreIsWritten)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    VirtualInstrument::Faults silent;
    silent.silent = true; // nothing comes back to move a receive on
    rig.instrument.setFaults(silent);
    const struct
    {
        const char *name;
        bool voiceMap; // else the multi map
        int taken;     // messages the port takes before it is lost
        std::function<void(CBulk *)> start;
    } cases[] = {
        {"a bank sent, lost midway", true, 5, [](CBulk *b) { b->BulkOutCategory(0, 0); }},
        {"the multi sent, lost from the start", false, 0, [](CBulk *b) { b->BulkOutMulti(); }},
        {"a bank asked for", true, 0, [](CBulk *b) { b->BulkReq(0, -1); }},
        {"the edit buffer asked for, its second request refused", true, 1,
         [](CBulk *b) { b->ZantorEditBuffBulkReq(-1); }},
    };
    const QString lost = QStringLiteral("end %1").arg(int(BulkTransferEnd::PortLost));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CBulk *bulk = (c.voiceMap ? rig.voice : rig.multi).GetBulk();
        QObject owner;
        QStringList told;
        rig.link->resetWireStats();
        rig.link->losePortAfter(c.taken);
        rig.locked([&] {
            bulk->BeginTransfer(&owner);
            QObject::connect(
                bulk, &CBulk::bulkTransferEnded, &owner,
                [&](int how) { told.append(QStringLiteral("end %1").arg(how)); }, Qt::DirectConnection);
            const auto hundred = [&](int percent) {
                if (percent == 100)
                    told.append(QStringLiteral("100 %"));
            };
            QObject::connect(
                bulk, &CBulk::bulkSendProgressChanged, &owner, [=](int percent, int) { hundred(percent); },
                Qt::DirectConnection);
            QObject::connect(bulk, &CBulk::bulkRcvProgressChanged, &owner, hundred, Qt::DirectConnection);
            c.start(bulk);
        });
        rig.pump(bulk);
        ASSERT_TRUE(rig.link->waitUntilIdle(5000));
        EXPECT_EQ(told, QStringList({lost}));
        EXPECT_EQ(rig.link->refusedWrites(), 1) << "written after the port refused";
        EXPECT_EQ(rig.link->wireStats().messagesToInstrument, c.taken);
        EXPECT_EQ(bulk->GetRequestState(), CBulk::StateIdle);
        EXPECT_EQ(bulk->GetSendListSize(), 0);
        rig.link->losePortAfter(-1);
        bulk->StopRequests();
    }
}
