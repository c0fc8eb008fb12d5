// The virtual instrument against a small data folder of its own (and the
// reference folder when it is there). Dumps are framed and checked here with
// code of the test's own, so the instrument's framing is checked, not trusted.
#include "InstrumentLink.h"
#include "VirtualInstrument.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <mutex>

namespace {

using Event = VirtualInstrument::Event;

// Tests the virtual instrument end to end by writing two definition files into a temporary folder,
// loading them and feeding the instrument hand-built system-exclusive messages. The expected bytes
// come from the test's own framing helpers: request, paramChange and dump build messages, and
// parse checks byte count and checksum independently. Each fixture test seeds the memory with
// fillPattern, sends messages through receive, then compares the replies, the recorded events and
// the stored memory. The link tests run the same instrument behind InstrumentLink's port and
// delivery thread, with a Receiver collecting what arrives. The reference and wire tests load the
// shared data folder instead of the fixture.
const char *const kTemplates = R"(
[midi_format]
size=1
0=0,1,2,3
[midi_format_list]
size=4
0=ParamChange
1=ParamRequest
2=BulkRequest
3=BulkDump
[ParamChange]
midi_type=0
midi_format=4,F07D105F
device_num_pos=2
byte_count_pos=-1
adrs_pos=4
checksum=-1,0
header=0
adrsLen=3
modify_flag=0
[ParamRequest]
midi_type=0
midi_format=4,F07D305F
device_num_pos=2
byte_count_pos=-1
adrs_pos=4
checksum=-1,0
header=0
adrsLen=3
modify_flag=0
[BulkRequest]
midi_type=0
midi_format=4,F07D205F
device_num_pos=2
byte_count_pos=-1
adrs_pos=4
checksum=-1,0
header=0
adrsLen=3
modify_flag=0
[BulkDump]
midi_type=0
midi_format=6,F07D005F0000
device_num_pos=2
byte_count_pos=4
adrs_pos=6
checksum=4,0
header=1
adrsLen=3
modify_flag=0
)";

// A multi of a common block, a reverb block and sixteen parts: 18 dumps.
const char *const kMulti = R"(
[common_info]
edit_mode=1
[block_list]
size=3
0=BlkCommon
1=BlkReverb
2=BlkPart
[BlkCommon]
MemSize=4
midi=0
adrsInfoSize=1
info0=360000,36007F,000000,000000,4
Name=Common
BlkPrmSize=3
size=4
0=360000,0,0,1,00,7F,40,0,0,-1,Volume
1=360001,0,1,1,00,7F,00,0,0,-1,Transpose
2=360002,0,2,2,00,7F,01,4,0,-1,Tempo
3=x,x,x,x,00,7F,02
[BlkReverb]
MemSize=2
midi=0
adrsInfoSize=1
info0=360100,36017F,000000,000000,2
Name=Reverb
BlkPrmSize=2
size=2
0=360100,0,0,1,00,7F,05,0,0,-1,Type
1=360101,0,1,1,00,7F,06,0,0,-1,Time
[BlkPart]
MemSize=64
midi=0
adrsInfoSize=1
info0=370000,370F7F,000000,000F00,4
Name=Part
BlkPrmSize=4
size=4
0=370000,0,0,1,00,7F,00,0,0,-1,BankMSB
1=370001,0,1,1,00,7F,00,0,0,-1,BankLSB
2=370002,0,2,1,00,7F,00,0,0,-1,Program
3=370003,0,3,1,00,7F,64,0,0,-1,Volume
[voice_memory_category]
size=1
0=CateMulti
[CateMulti]
current=0
name=Multi
voice_name_adrs=0,360000,1,0
voice_cate_adrs=0,360000,0,0
voice_num=1
template=0
edit=1
size=3
0=0,360000
1=0,360100
2=0,370000
[header]
size=1
0=0,0E7F00,0E7F00,0E7F00,2,0
[hooter]
size=1
0=0,0F7F00,0F7F00,0F7F00,2,0
[bulk_req_list]
time_out=4000
ReqWaitTime=10
size=1
0=ReqMulti
[ReqMulti]
name=Multi
size=1
0=0,0E7F00,000000,000000,1
[bulk_out_list]
size=1
0=Multi,1,0
[bulk_out_item_list]
size=1
0=OutMulti
[OutMulti]
header=0,0E7F00,0E7F00,0E7F00
hooter=0,0F7F00,0F7F00,0F7F00
blkSize=18
LibCateNo=0
BulkControlSend=1
size=3
0=0,360000,000000,000000
1=0,360100,000000,000000
2=0,370000,370000,370F00
)";

// A voice of a common block and four elements; four user and two preset
// voices; the edit-buffer voice is requested at 0E 0F 00.
const char *const kVoice = R"(
[common_info]
edit_mode=1
[block_list]
size=2
0=BlkVoice
1=BlkElement
[BlkVoice]
MemSize=6
midi=0
adrsInfoSize=1
info0=400000,40007F,000000,000000,6
Name=Voice
BlkPrmSize=6
size=6
0=400000,0,0,1,20,7E,49,0,0,-1,Name1
1=400001,0,1,1,20,7E,6E,0,0,-1,Name2
2=400002,0,2,1,20,7E,69,0,0,-1,Name3
3=400003,0,3,1,20,7E,74,0,0,-1,Name4
4=400004,0,4,1,00,7F,64,0,0,-1,Volume
5=400005,0,5,1,00,7F,10,0,0,-1,Category
[BlkElement]
MemSize=12
midi=0
adrsInfoSize=1
info0=410000,41037F,000000,000300,3
Name=Element
BlkPrmSize=3
size=3
0=410000,0,0,1,00,7F,01,0,0,-1,Wave
1=410001,0,1,1,00,7F,02,0,0,-1,Level
2=410002,0,2,1,00,7F,03,0,0,-1,Pan
[bank_block_adrs_list]
size=1
0=LayoutVoice
[LayoutVoice]
size=5
0=0,400000
1=0,410000
2=0,410100
3=0,410200
4=0,410300
[voice_memory_category]
size=2
0=CateUser
1=CatePreset
[CateUser]
current=0
name=User
voice_name_adrs=0,400000,4,0
voice_cate_adrs=0,400005,0,0
voice_num=4
template=0
edit=1
size=2
0=0,400000
1=0,410000
[CatePreset]
current=0
name=Preset
voice_name_adrs=0,400000,4,0
voice_cate_adrs=0,400005,0,0
voice_num=2
template=0
edit=0
size=2
0=0,400000
1=0,410000
[header]
size=2
0=0,0E0000,0E0000,0E0003,2,0
1=0,0E4000,0E4000,0E4001,2,1
[hooter]
size=2
0=0,0F0000,0F0000,0F0003,2,0
1=0,0F4000,0F4000,0F4001,2,1
[bulk_req_list]
time_out=4000
ReqWaitTime=10
size=1
0=ReqUser
[ReqUser]
name=User
size=1
0=0,0E0000,000000,000003,1
[bulk_out_item_list]
size=1
0=OutUser
[OutUser]
header=0,0E0000,0E0000,0E0003
hooter=0,0F0000,0F0000,0F0003
blkSize=5
LibCateNo=0
size=2
0=0,400000,000000,000000
1=0,410000,410000,410300
[bulk_out_current_list]
size=1
0=CurVoice
[CurVoice]
header=0,0E0F00,0E0F00,0E0F00
hooter=0,0F0F00,0F0F00,0F0F00
blkSize=5
size=2
0=0,400000,000000,000000
1=0,410000,410000,410300
)";

// The definition files are written with CRLF line endings, so every LF in the raw string literals
// becomes CRLF before writing.
QByteArray crlf(const char *text)
{
    QByteArray t(text);
    t.replace("\n", "\r\n");
    return t;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    // Creates the parent folder first, because the voice file lives in its own subfolder under the
    // temporary directory.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Succeeds only if the file opens and every byte is written, so a short write fails the
    // fixture's SetUp.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    // Each value is narrowed to char, so values above 0x7F keep their low eight bits; callers pass
    // bytes from 0x00 to 0xFF.
    for (int v : list)
        out.append(char(v));
    return out;
}

QByteArray adr(int a, int b, int c)
{
    return bytes({a, b, c});
}

// The test's own framing of the fixture's messages (device 0).
QByteArray request(const QByteArray &address, int interval = -1)
{
    // Byte 2 is 0x20, the BulkRequest kind from the templates with device 0 in its low nibble
    // (device_num_pos=2). The three address bytes follow the four fixed bytes at adrs_pos=4.
    QByteArray m = bytes({0xF0, 0x7D, 0x20, 0x5F}) + address;
    // The special requests carry one extra byte after the address, which sets the pause between
    // replies; plain requests end right after the address.
    if (interval >= 0)
        m.append(char(interval));
    return m + bytes({0xF7});
}

QByteArray paramChange(const QByteArray &address, const QByteArray &data)
{
    // Byte 2 is 0x10, the ParamChange kind for device 0. The data follows the three address bytes
    // directly, with no count and no checksum (checksum=-1).
    return bytes({0xF0, 0x7D, 0x10, 0x5F}) + address + data + bytes({0xF7});
}

QByteArray dump(const QByteArray &address, const QByteArray &data, bool badSum = false, int countDelta = 0)
{
    // countDelta lets a test write a byte count that disagrees with the real data length, so
    // ByteCountError can be provoked while the checksum still matches the bytes sent.
    const int count = int(data.size()) + countDelta;
    // This is the BulkDump layout of the templates: the count as two bytes at position 4, the
    // address at position 6 (adrs_pos=6), then the data.
    QByteArray m = bytes({0xF0, 0x7D, 0x00, 0x5F, (count >> 8) & 0xFF, count & 0xFF}) + address + data;
    int sum = 0;
    // The checksum covers everything from the count through the last data byte (checksum=4,0). For
    // example, count 00 02, address 36 01 00 and data 09 08 sum to 74, giving a checksum of
    // (-74)&0x7F = 54 = 0x36.
    for (int i = 4; i < m.size(); ++i)
        sum += uchar(m.at(i));
    // badSum flips the lowest bit, so the checksum is always wrong by exactly one while the frame
    // stays well formed.
    m.append(char(((-sum) & 0x7F) ^ (badSum ? 1 : 0)));
    return m + bytes({0xF7});
}

// Holds the result of parse. isDump is false for anything that is not a BulkDump frame, and then
// the other fields stay empty or false.
struct Parsed
{
    bool isDump = false;
    QByteArray address, data;
    bool countOk = false, sumOk = false;
};

Parsed parse(const QByteArray &m)
{
    Parsed p;
    // Eleven bytes is the smallest dump: four fixed bytes, two count bytes, three address bytes,
    // the checksum and F7. Only the high nibble of byte 2 is checked, so a dump from any device
    // number is accepted.
    if (m.size() < 11 || m.left(2) != bytes({0xF0, 0x7D}) || (uchar(m.at(2)) & 0xF0) != 0 || uchar(m.at(3)) != 0x5F
        || uchar(m.at(m.size() - 1)) != 0xF7)
        return p;
    p.isDump = true;
    p.address = m.mid(6, 3);
    // The data runs from byte 9 up to, but not including, the checksum and F7; header and footer
    // dumps yield empty data.
    p.data = m.mid(9, m.size() - 11);
    // The count is read as high byte times 256 plus low byte, the same split that dump uses to
    // write it.
    p.countOk = uchar(m.at(4)) * 256 + uchar(m.at(5)) == p.data.size();
    int sum = 0;
    for (int i = 4; i < m.size() - 2; ++i)
        sum += uchar(m.at(i));
    // The check matches dump's rule: the checksum plus the bytes from position 4 through the data
    // must add up to a multiple of 128.
    p.sumOk = uchar(m.at(m.size() - 2)) == ((-sum) & 0x7F);
    return p;
}

QList<QByteArray> multiDumpAddresses()
{
    // The common and reverb blocks come first, then one dump per part, giving the 18 of OutMulti's
    // blkSize, in the order OutMulti lists its lines.
    QList<QByteArray> out{adr(0x36, 0, 0), adr(0x36, 1, 0)};
    for (int p = 0; p < 16; ++p)
        out.append(adr(0x37, p, 0));
    return out;
}

QList<QByteArray> voiceDumpAddresses()
{
    // The common block is followed by four elements in LayoutVoice's order, matching blkSize=5 of
    // OutUser and CurVoice.
    return {adr(0x40, 0, 0), adr(0x41, 0, 0), adr(0x41, 1, 0), adr(0x41, 2, 0), adr(0x41, 3, 0)};
}

QList<Event> events(const VirtualInstrument &vi)
{
    QList<Event> out;
    // Only the event of each received record is kept, so tests can compare the whole sequence of
    // outcomes in one check.
    for (const auto &r : vi.received())
        out.append(r.event);
    return out;
}

class VirtualInstrumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A temporary folder that failed to be created would make every later path meaningless, so
        // the fixture stops here.
        ASSERT_TRUE(m_dir.isValid());
        // The multi file sits at the folder's root and the voice file in a subfolder. Both get the
        // shared message templates in front of their own sections.
        ASSERT_TRUE(writeFile(m_dir.filePath("MERX1_2.tpm"), crlf(kTemplates) + crlf(kMulti)));
        ASSERT_TRUE(writeFile(m_dir.filePath("RX1_2(Voice)/VERX1_2.tpm"), crlf(kTemplates) + crlf(kVoice)));
        // The load error text is streamed into the failure message so a broken fixture file shows
        // why it was refused.
        ASSERT_TRUE(vi.load(m_dir.path())) << vi.errorString().toStdString();
        // Fills the memory with a pattern before each test, so data read through dumpData and
        // voiceDumpData is not empty.
        vi.fillPattern(7);
    }

    // The reply must be header, the dumps at addresses with the memory's
    // data (read through get), and footer, each framed correctly.
    template <typename Get>
    void expectReply(const QList<VirtualInstrument::Reply> &reply, const QByteArray &header,
                     const QList<QByteArray> &addresses, const QByteArray &footer, Get get)
    {
        // Two extra messages account for the header and the footer around the dumps.
        ASSERT_EQ(reply.size(), addresses.size() + 2);
        for (int i = 0; i < reply.size(); ++i) {
            const Parsed p = parse(reply.at(i).bytes);
            ASSERT_TRUE(p.isDump) << i;
            EXPECT_TRUE(p.countOk) << i;
            EXPECT_TRUE(p.sumOk) << i;
            // The first and last messages must carry the requested header and footer addresses
            // with no data.
            if (i == 0 || i == reply.size() - 1) {
                EXPECT_EQ(p.address, i == 0 ? header : footer);
                EXPECT_TRUE(p.data.isEmpty());
            } else {
                EXPECT_EQ(p.address, addresses.at(i - 1)) << i;
                EXPECT_FALSE(p.data.isEmpty());
                // get reads the memory the reply should have come from: the edit buffer, or one
                // voice of a bank.
                EXPECT_EQ(p.data, get(p.address)) << i;
            }
        }
    }

    QTemporaryDir m_dir;
    VirtualInstrument vi;
};

TEST_F(VirtualInstrumentTest, IdentityRequestIsAnsweredForItsDeviceOnly)
{
    // Each row sets the instrument's device number, broadcast flag and model, then states which
    // device byte the identity reply must carry, or -1 when no reply is expected.
    const struct
    {
        int asked;
        bool broadcast;
        VirtualInstrument::Model model;
        int replyDevice;    // -1: no reply
        int modelByte;
    } cases[] = {
        {3, false, VirtualInstrument::Model::RX1, 3, 0x33},
        {0x7F, false, VirtualInstrument::Model::RX1, 3, 0x33},
        {5, false, VirtualInstrument::Model::RX1, -1, 0},
        {3, true, VirtualInstrument::Model::RX2, 0x7F, 0x34},
    };
    for (const auto &c : cases) {
        vi.setDeviceNumber(3);
        vi.setIdentityReplyBroadcast(c.broadcast);
        vi.setModel(c.model);
        // This is a universal identity request in the MIDI standard form, addressed to device
        // c.asked.
        const auto reply = vi.receive(bytes({0xF0, 0x7E, c.asked, 0x06, 0x01, 0xF7}));
        if (c.replyDevice < 0) {
            EXPECT_TRUE(reply.isEmpty());
            continue;
        }
        ASSERT_EQ(reply.size(), 1);
        // The device byte and the model byte at index 8 are the only parts that vary between
        // cases. An all-call request (0x7F) is still answered with the instrument's own device 3
        // unless broadcast replies are switched on.
        EXPECT_EQ(reply.first().bytes, bytes({0xF0, 0x7E, c.replyDevice, 0x06, 0x02, 0x43, 0x00, 0x41, c.modelByte,
                                              0x06, 0x00, 0x00, 0x00, 0x7F, 0xF7}));
    }
}

TEST_F(VirtualInstrumentTest, MultiRequestIsAnsweredWithHeaderDumpsAndFooter)
{
    // Sets a 20 ms pause between the messages of a plain reply.
    vi.setPlainIntervalMs(20);
    const auto reply = vi.receive(request(adr(0x0E, 0x7F, 0)));
    expectReply(reply, adr(0x0E, 0x7F, 0), multiDumpAddresses(), adr(0x0F, 0x7F, 0),
                [&](const QByteArray &a) { return vi.dumpData(a); });
    // The header goes out at once, and each later message waits the plain interval.
    EXPECT_EQ(reply.first().delayMs, 0);
    EXPECT_EQ(reply.last().delayMs, 20);
    // The part dump carries the part's own bytes: part 5's program.
    EXPECT_EQ(parse(reply.at(1 + 2 + 5).bytes).data.at(2), vi.parameter(adr(0x37, 5, 2), 1).at(0));
}

TEST_F(VirtualInstrumentTest, VoiceRequestsAnswerFromTheirBankOrTheEditBuffer)
{
    // A user voice (transmit item), a preset voice (header list and bank
    // layout) and the edit-buffer voice (current item).
    const struct
    {
        QByteArray asked, header, footer;
        // category and voice name the bank slot whose data the dumps must carry. -1 means the edit
        // buffer, read through dumpData.
        int category, voice;    // -1: the edit buffer
    } cases[] = {
        {adr(0x0E, 0, 3), adr(0x0E, 0, 3), adr(0x0F, 0, 3), 0, 3},
        {adr(0x0E, 0x40, 1), adr(0x0E, 0x40, 1), adr(0x0F, 0x40, 1), 1, 1},
        {adr(0x0E, 0x0F, 0), adr(0x0E, 0x0F, 0), adr(0x0F, 0x0F, 0), -1, -1},
    };
    for (const auto &c : cases) {
        expectReply(vi.receive(request(c.asked)), c.header, voiceDumpAddresses(), c.footer,
                    [&](const QByteArray &a) {
                        return c.category < 0 ? vi.dumpData(a) : vi.voiceDumpData(c.category, c.voice, a);
                    });
    }
    // Voices 3 and 2 hold different bytes, and voice 3 differs from the edit buffer, so reading
    // from the wrong place would fail the checks above.
    EXPECT_NE(vi.voiceDumpData(0, 3, adr(0x40, 0, 0)), vi.voiceDumpData(0, 2, adr(0x40, 0, 0)));
    EXPECT_NE(vi.voiceDumpData(0, 3, adr(0x40, 0, 0)), vi.dumpData(adr(0x40, 0, 0)));
}

TEST_F(VirtualInstrumentTest, SpecialRequestIsPacedByItsIntervalUnlessIgnored)
{
    const struct
    {
        // Each row gives a request with an interval byte, whether special requests are ignored,
        // and the reply count, pause and event expected.
        QByteArray message;
        bool ignore;
        int replies;
        int interval;
        Event event;
    } cases[] = {
        {request(adr(0x12, 0x7F, 0), 100), false, 20, 100, Event::SpecialRequest},
        {request(adr(0x12, 0x7F, 0), 127), false, 20, 127, Event::SpecialRequest},
        {request(adr(0x12, 0x00, 2), 5), false, 7, 5, Event::SpecialRequest},
        {request(adr(0x12, 0x7F, 0), 0), true, 0, 0, Event::SpecialRequestIgnored},
        // An interval of 128 is a status byte inside the message.
        {request(adr(0x12, 0x7F, 0), 0x80), false, 0, 0, Event::Malformed},
        // A tail that no request of the tables has.
        {request(adr(0x12, 0x55, 0), 10), false, 0, 0, Event::UnknownRequest},
    };
    for (const auto &c : cases) {
        VirtualInstrument::Faults f;
        f.ignoreSpecialRequests = c.ignore;
        // Faults is replaced for each case, so an ignore setting does not leak into the next row.
        vi.setFaults(f);
        // Clearing the record lets events(vi).last() refer to this message alone.
        vi.clearReceived();
        const auto reply = vi.receive(c.message);
        ASSERT_EQ(reply.size(), c.replies);
        EXPECT_EQ(events(vi).last(), c.event);
        for (int i = 0; i < reply.size(); ++i)
            EXPECT_EQ(reply.at(i).delayMs, i == 0 ? 0 : c.interval);
        if (reply.size() > 0) {
            // The reply is framed with the plain header address, never with the 0x12 of the
            // special request.
            EXPECT_NE(parse(reply.first().bytes).address.at(0), char(0x12));
        }
    }
    // Ignoring special requests leaves plain ones answered.
    EXPECT_EQ(vi.receive(request(adr(0x0E, 0x7F, 0))).size(), 20);
    // The special user-voice request names the same voice as the plain one.
    vi.setFaults({});
    // 12 00 02 with interval 1 must produce the same frame as a plain request at 0E 00 02: user
    // voice 2's data between header 0E 00 02 and footer 0F 00 02.
    expectReply(vi.receive(request(adr(0x12, 0, 2), 1)), adr(0x0E, 0, 2), voiceDumpAddresses(), adr(0x0F, 0, 2),
                [&](const QByteArray &a) { return vi.voiceDumpData(0, 2, a); });
}

TEST_F(VirtualInstrumentTest, ReceivedDumpsAreCheckedThenStored)
{
    const QByteArray voiceData = bytes({0x50, 0x61, 0x64, 0x20, 0x7F, 0x03});
    const QByteArray elemData = bytes({0x11, 0x22, 0x33});
    // Snapshots of the edit buffer and of another voice are taken first, to show that storing into
    // voice 2 leaves both unchanged.
    const QByteArray editBefore = vi.dumpData(adr(0x40, 0, 0));
    const QByteArray otherVoice = vi.voiceDumpData(0, 1, adr(0x40, 0, 0));

    // A user voice inside its header and footer goes to that voice.
    for (const QByteArray &m : {dump(adr(0x0E, 0, 2), {}), dump(adr(0x40, 0, 0), voiceData),
                                dump(adr(0x41, 1, 0), elemData), dump(adr(0x0F, 0, 2), {})})
        EXPECT_TRUE(vi.receive(m).isEmpty());
    // No dump produces a reply; the events confirm that the header opened a frame, both dumps were
    // stored, and the footer closed it.
    EXPECT_EQ(events(vi), (QList<Event>{Event::HeaderTaken, Event::DumpStored, Event::DumpStored, Event::FooterTaken}));
    EXPECT_EQ(vi.voiceDumpData(0, 2, adr(0x40, 0, 0)), voiceData);
    EXPECT_EQ(vi.voiceDumpData(0, 2, adr(0x41, 1, 0)), elemData);
    EXPECT_EQ(vi.voiceDumpData(0, 1, adr(0x40, 0, 0)), otherVoice);
    EXPECT_EQ(vi.dumpData(adr(0x40, 0, 0)), editBefore);

    // Outside a header a dump goes to the edit buffer; the multi's header
    // leads there too.
    vi.receive(dump(adr(0x37, 9, 0), bytes({1, 2, 3, 4})));
    EXPECT_EQ(vi.dumpData(adr(0x37, 9, 0)), bytes({1, 2, 3, 4}));
    // The multi's header 0E 7F 00 belongs to the edit buffer, so a dump inside its frame still
    // lands there.
    vi.receive(dump(adr(0x0E, 0x7F, 0), {}));
    vi.receive(dump(adr(0x36, 1, 0), bytes({9, 8})));
    vi.receive(dump(adr(0x0F, 0x7F, 0), {}));
    EXPECT_EQ(vi.dumpData(adr(0x36, 1, 0)), bytes({9, 8}));

    // Refused dumps change nothing.
    const struct
    {
        QByteArray message;
        Event event;
    } refused[] = {
        {dump(adr(0x37, 9, 0), bytes({5, 5, 5, 5}), true), Event::ChecksumError},
        {dump(adr(0x37, 9, 0), bytes({5, 5, 5, 5}), false, 1), Event::ByteCountError},
        {dump(adr(0x37, 9, 0), bytes({5, 5, 5, 5}), false, -1), Event::ByteCountError},
        {dump(adr(0x37, 9, 0), bytes({5, 5, 5}), false), Event::SizeError},
        {dump(adr(0x37, 9, 0x40), bytes({5, 5, 5, 5}), false), Event::UnknownAddress},
        {dump(adr(0x37, 9, 0), bytes({5, 5, 5, 5})).left(9) + bytes({0xF7}), Event::Unrecognised},
        {dump(adr(0x37, 9, 0), bytes({5, 0x85, 5, 5})), Event::Malformed},
    };
    for (const auto &r : refused) {
        vi.clearReceived();
        EXPECT_TRUE(vi.receive(r.message).isEmpty());
        EXPECT_EQ(events(vi), QList<Event>{r.event}) << r.message.toHex(' ').toStdString();
        // After each refusal, part 9 still holds the 1 2 3 4 stored earlier.
        EXPECT_EQ(vi.dumpData(adr(0x37, 9, 0)), bytes({1, 2, 3, 4}));
    }
}

// A frame that comes in the middle of another: the instrument files every
// dump under the last header it took, so the rest of the first frame's dumps
// go under the second's header, where they are lost. Once no frame is open a
// dump is filed by its address again.
TEST_F(VirtualInstrumentTest, ADumpInsideAnotherFrameGoesUnderTheLastHeader)
{
    const QByteArray voiceData = bytes({0x50, 0x61, 0x64, 0x20, 0x7F, 0x03});
    const QByteArray elemData = bytes({0x11, 0x22, 0x33});
    // The element's previous bytes, in voice 1 and in the edit buffer, are kept to show that the
    // stray dump reaches neither.
    const QByteArray elemBefore = vi.voiceDumpData(0, 1, adr(0x41, 1, 0));
    const QByteArray editElemBefore = vi.dumpData(adr(0x41, 1, 0));
    for (const QByteArray &m : {dump(adr(0x0E, 0, 1), {}), dump(adr(0x40, 0, 0), voiceData),
                                dump(adr(0x0E, 0x7F, 0), {}), dump(adr(0x36, 1, 0), bytes({9, 8})),
                                dump(adr(0x0F, 0x7F, 0), {}), dump(adr(0x41, 1, 0), elemData),
                                dump(adr(0x0F, 0, 1), {}), dump(adr(0x37, 9, 0), bytes({1, 2, 3, 4}))})
        EXPECT_TRUE(vi.receive(m).isEmpty());
    // The multi's header opens a second frame inside voice 1's frame. Once its footer closes it,
    // the element dump 41 01 00 is reported as outside its frame instead of being stored. The
    // final part dump, sent after both footers, is stored again.
    EXPECT_EQ(events(vi), (QList<Event>{Event::HeaderTaken, Event::DumpStored, Event::HeaderTaken, Event::DumpStored,
                                        Event::FooterTaken, Event::DumpOutsideItsFrame, Event::FooterTaken,
                                        Event::DumpStored}));
    EXPECT_EQ(vi.voiceDumpData(0, 1, adr(0x40, 0, 0)), voiceData);
    EXPECT_EQ(vi.dumpData(adr(0x36, 1, 0)), bytes({9, 8}));
    EXPECT_EQ(vi.voiceDumpData(0, 1, adr(0x41, 1, 0)), elemBefore) << "the voice's element is lost";
    EXPECT_EQ(vi.dumpData(adr(0x41, 1, 0)), editElemBefore);
    EXPECT_EQ(vi.dumpData(adr(0x37, 9, 0)), bytes({1, 2, 3, 4}));
}

TEST_F(VirtualInstrumentTest, ParameterChangesAreStoredInTheEditBuffer)
{
    const struct
    {
        QByteArray address, data;
        Event event;
    } cases[] = {
        {adr(0x37, 5, 2), bytes({0x11}), Event::ParameterStored},
        {adr(0x36, 0, 2), bytes({0x12, 0x34}), Event::ParameterStored},
        {adr(0x41, 3, 1), bytes({0x7F}), Event::ParameterStored},
        {adr(0x37, 5, 0x40), bytes({0x01}), Event::UnknownAddress},
        {adr(0x55, 0, 0), bytes({0x01}), Event::UnknownAddress},
    };
    for (const auto &c : cases) {
        vi.clearReceived();
        EXPECT_TRUE(vi.receive(paramChange(c.address, c.data)).isEmpty());
        EXPECT_EQ(events(vi), QList<Event>{c.event});
        if (c.event == Event::ParameterStored) {
            // parameter reads back the given number of bytes at the address, as many as were sent.
            EXPECT_EQ(vi.parameter(c.address, int(c.data.size())), c.data);
        }
    }
    // The stored value is what the next dump of its block carries.
    EXPECT_EQ(vi.dumpData(adr(0x37, 5, 0)).at(2), char(0x11));
    EXPECT_EQ(vi.dumpData(adr(0x41, 3, 0)).at(1), char(0x7F));
}

TEST_F(VirtualInstrumentTest, FaultSwitchesChangeTheReply)
{
    const struct
    {
        const char *name;
        VirtualInstrument::Faults faults;
        int replies;
        // Indices count messages, with the header at 0. A fault aimed at dump n therefore shows at
        // message n + 1.
        int badCountAt, badSumAt;   // message index, -1 for none
        QByteArray missing;
        int firstDelay;
    } cases[] = {
        {"none", {}, 20, -1, -1, {}, 0},
        {"silent", {true, false, false, false, false, 0, 0}, 0, -1, -1, {}, 0},
        {"checksum", {false, false, true, false, false, 1, 0}, 20, -1, 2, {}, 0},
        {"byte count", {false, false, false, true, false, 0, 0}, 20, 1, -1, {}, 0},
        {"drop", {false, false, false, false, true, 1, 0}, 19, -1, -1, adr(0x36, 1, 0), 0},
        {"slow", {false, false, false, false, false, 0, 250}, 20, -1, -1, {}, 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The faults are set fresh for each row, so each case starts from its own switches only.
        vi.setFaults(c.faults);
        const auto reply = vi.receive(request(adr(0x0E, 0x7F, 0)));
        ASSERT_EQ(reply.size(), c.replies);
        for (int i = 0; i < reply.size(); ++i) {
            const Parsed p = parse(reply.at(i).bytes);
            EXPECT_EQ(p.countOk, i != c.badCountAt) << i;
            // A wrong count is covered by a sum that matches it.
            EXPECT_EQ(p.sumOk, i != c.badSumAt) << i;
            // For rows with nothing missing this compares against an empty address, which no
            // parsed dump has.
            EXPECT_NE(p.address, c.missing);
        }
        if (!reply.isEmpty()) {
            EXPECT_EQ(reply.first().delayMs, c.firstDelay);
        }
    }
    // A silent instrument answers no identity request either, but stores.
    vi.setFaults({true, false, false, false, false, 0, 0});
    // An identity request sent to all devices (0x7F) still gets no answer while the instrument is
    // silent.
    EXPECT_TRUE(vi.receive(bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7})).isEmpty());
    vi.receive(paramChange(adr(0x36, 1, 1), bytes({0x33})));
    // A parameter change is still stored, because the silent switch only suppresses replies.
    EXPECT_EQ(vi.parameter(adr(0x36, 1, 1), 1), bytes({0x33}));
}

// The editor's side of the link: records what arrives and, like the editor's
// bulk engine, may answer from inside read.
class Receiver : public TMIDIReaderRefConInterface
{
public:
    // Runs on the link's delivery thread. Each call carries one whole message, and returning count
    // reports it fully consumed.
    int read(int count, const void *data, bool sysEx, bool channel) override
    {
        const QByteArray m(static_cast<const char *>(data), count);
        {
            // The lock guards messages and flagsOk, which the test thread reads after
            // waitUntilIdle.
            std::lock_guard<std::mutex> lock(mutex);
            messages.append(m);
            // flagsOk stays true only if every message arrives marked as system exclusive and not
            // as a channel message.
            flagsOk = flagsOk && sysEx && !channel;
        }
        // The callback runs after the lock is released, so it can write to the port while the
        // mutex is free.
        if (onRead)
            onRead(m);
        return count;
    }

    std::mutex mutex;
    QList<QByteArray> messages;
    bool flagsOk = true;
    std::function<void(const QByteArray &)> onRead;
};

TEST_F(VirtualInstrumentTest, LinkDeliversRepliesInOrderFromItsOwnThread)
{
    Receiver receiver;
    InstrumentLink link(vi);
    // A time scale of 0 lets the replies arrive without waiting out their pauses, while delayMs
    // still records each pause.
    link.setTimeScale(0);
    link.setReceiver(&receiver);
    TMIDIProxyInOut *port = link.port();
    EXPECT_FALSE(port->portIdentity(0).isNull());
    // Ports 0 and 1 must have distinct, non-null identities.
    EXPECT_NE(port->portIdentity(0), port->portIdentity(1));

    // On the footer the editor sends a parameter change and asks for a voice,
    // from the delivery thread, as its bulk engine does.
    const QByteArray edit = paramChange(adr(0x37, 2, 3), bytes({0x21}));
    const QByteArray next = request(adr(0x0E, 0, 1));
    receiver.onRead = [&](const QByteArray &m) {
        // Only the multi's footer triggers the writes, so the parameter change and the voice
        // request go out after the first frame is complete.
        if (parse(m).address == adr(0x0F, 0x7F, 0)) {
            port->write(int(edit.size()), edit.constData());
            port->write(int(next.size()), next.constData());
        }
    };
    const QByteArray special = request(adr(0x12, 0x7F, 0), 40);
    // write returns 1 for the accepted message.
    EXPECT_EQ(port->write(int(special.size()), special.constData()), 1);
    // The wait covers both the special request's reply and the voice reply triggered from inside
    // read.
    ASSERT_TRUE(link.waitUntilIdle(10000));

    QList<QByteArray> expected;
    // The multi frame comes first, then the voice frame. The parameter change gets no reply, so it
    // adds no message.
    expected << adr(0x0E, 0x7F, 0) << multiDumpAddresses() << adr(0x0F, 0x7F, 0) << adr(0x0E, 0, 1)
             << voiceDumpAddresses() << adr(0x0F, 0, 1);
    std::lock_guard<std::mutex> lock(receiver.mutex);
    ASSERT_EQ(receiver.messages.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(parse(receiver.messages.at(i)).address, expected.at(i)) << i;
    EXPECT_TRUE(receiver.flagsOk);
    // The parameter change written from the delivery thread reached the instrument's edit buffer.
    EXPECT_EQ(vi.parameter(adr(0x37, 2, 3), 1), bytes({0x21}));
    const auto delivered = link.delivered();
    ASSERT_EQ(delivered.size(), expected.size());
    // Message 1, the first dump after the header, waits the 40 ms interval carried in the special
    // request.
    EXPECT_EQ(delivered.at(1).delayMs, 40);
    EXPECT_EQ(delivered.at(0).bytes, receiver.messages.at(0));
    link.stop();
}

TEST(VirtualInstrumentReference, RequestsOfTheReferenceFolderRoundTrip)
{
    // KELVA_DATA_DIR is supplied by the build; the test fails with a message when the folder is
    // absent.
    const QString folder = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI/RX1_2");
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/MERX1_2.tpm"))) << "no reference data folder";
    VirtualInstrument a, b;
    ASSERT_TRUE(a.load(folder)) << a.errorString().toStdString();
    ASSERT_TRUE(b.load(folder)) << b.errorString().toStdString();
    // Different patterns in a and b mean b's matching reply at the end can only come from the
    // bytes it stored out of a's reply.
    a.fillPattern(3);
    b.fillPattern(9);
    // Every reply is framed soundly with at most 127 data bytes a dump; fed
    // to a second instrument it is stored without complaint, after which
    // that one answers the same request with the same bytes.
    const struct
    {
        QByteArray asked;
        int messages;
    } cases[] = {
        {adr(0x0E, 0x7F, 0), 23},   // the multi: header, 21 dumps, footer
        {adr(0x0E, 0x00, 5), 13},   // Norm User 1, voice 5
        {adr(0x0E, 0x01, 0x7F), 13},
        {adr(0x0E, 0x08, 3), 78},   // Drum User
        {adr(0x0E, 0x12, 0), 6},    // Plug User 3
        {adr(0x0E, 0x43, 2), 13},   // a preset bank
        {adr(0x0E, 0x0F, 0), 13},   // the edit buffer's normal, drum and plug-in voice
        {adr(0x0E, 0x2F, 0), 78},
        {adr(0x0E, 0x1F, 0), 6},
    };
    // Any of these events while b stores a's reply counts as a failed round trip.
    const QList<Event> refusals{Event::ChecksumError, Event::ByteCountError, Event::SizeError,
                                Event::UnknownAddress, Event::Malformed, Event::Unrecognised};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked.toHex().toStdString());
        const auto reply = a.receive(request(c.asked));
        ASSERT_EQ(reply.size(), c.messages);
        for (int i = 0; i < reply.size(); ++i) {
            const Parsed p = parse(reply.at(i).bytes);
            ASSERT_TRUE(p.isDump) << i;
            EXPECT_TRUE(p.countOk && p.sumOk) << i;
            EXPECT_LE(p.data.size(), 127) << i;
            // Only the header and the footer may be empty; every dump in between carries data.
            EXPECT_EQ(p.data.isEmpty(), i == 0 || i == reply.size() - 1) << i;
        }
        // Each reply opens with a header at the very address that was requested.
        EXPECT_EQ(parse(reply.first().bytes).address, c.asked);
        b.clearReceived();
        for (const auto &r : reply)
            b.receive(r.bytes);
        for (Event e : events(b))
            EXPECT_FALSE(refusals.contains(e)) << int(e);
        const auto again = b.receive(request(c.asked));
        // b must answer with the same number of messages and the same bytes, which shows that
        // every dump was stored at the address a read it from.
        ASSERT_EQ(again.size(), reply.size());
        for (int i = 0; i < reply.size(); ++i)
            EXPECT_EQ(again.at(i).bytes, reply.at(i).bytes) << i;
    }
    // The special form of the multi request gets the same answer.
    EXPECT_EQ(a.receive(request(adr(0x12, 0x7F, 0), 30)).size(), 23);
}

// The wire model: a message reaches the other side only after its bytes'
// time at 3,125 bytes a second, and the instrument keeps the definition
// files' pause between the dumps of a reply. Only the lower bound is
// checked: a loaded machine may take longer, never shorter.
TEST(VirtualInstrumentWire, RepliesTakeTheWiresTimeAndTheDefinitionFilesPauses)
{
    const QString folder = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI/RX1_2");
    VirtualInstrument vi;
    ASSERT_TRUE(vi.load(folder)) << vi.errorString().toStdString();
    // The reference files' ReqWaitTime is 10 ms, the pause placed between the messages of a reply.
    EXPECT_EQ(vi.definitionWaitMs(), 10);
    Receiver receiver;
    InstrumentLink link(vi);
    link.setReceiver(&receiver);
    // The wire model delays each message by its transfer time and applies the instrument's pauses;
    // the time scale is left at its default here.
    link.setWireModel(true);

    const QByteArray asked = request(adr(0x0E, 0x7F, 0));
    QElapsedTimer clock;
    clock.start();
    link.port()->write(int(asked.size()), asked.constData());
    // Right after the write the instrument has received nothing, because the request's bytes are
    // still in transit.
    EXPECT_TRUE(vi.received().isEmpty()) << "the request is still on the wire";
    ASSERT_TRUE(link.waitUntilIdle(20000));
    // nsecsElapsed divided by 1e6 gives milliseconds with a fractional part, for comparison with
    // wireMs.
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;

    const InstrumentLink::WireStats stats = link.wireStats();
    EXPECT_EQ(stats.messagesToInstrument, 1);
    EXPECT_EQ(stats.bytesToInstrument, asked.size());
    ASSERT_EQ(stats.messagesFromInstrument, 23);
    // The 23 reply messages have 22 gaps of 10 ms each, 220 ms in total.
    EXPECT_DOUBLE_EQ(stats.instrumentPausesMs, 22 * 10.0);
    qint64 replyBytes = 0;
    {
        std::lock_guard<std::mutex> lock(receiver.mutex);
        ASSERT_EQ(receiver.messages.size(), 23);
        for (const QByteArray &m : receiver.messages)
            replyBytes += m.size();
    }
    // The link's byte count from the instrument must equal the total size of what the receiver
    // got.
    EXPECT_EQ(stats.bytesFromInstrument, replyBytes);
    const double wire = InstrumentLink::wireMs(asked.size() + replyBytes) + stats.instrumentPausesMs;
    // The run can take longer than the modelled time on a loaded machine, but never shorter.
    EXPECT_GE(elapsed, wire);
    link.stop();
}

} // namespace
