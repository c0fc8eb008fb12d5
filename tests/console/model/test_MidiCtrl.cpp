// Message templates read from a definition file and the messages the builder
// makes of them, as bytes handed to a recording MIDI port.
#include "model/CMidiCtrl.h"
#include "model/CMidiFormat.h"
#include "model/IMidiCtrlHost.h"

#include "interfaces/TMIDIProxyInOut.h"
#include "support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <utility>
#include <vector>

namespace {


class FakeMap : public IMidiCtrlHost
{
public:
    unsigned char GetDeviceNum() const override { return device; }
    unsigned char GetMidiCh() const override { return channel; }
    const CMidiFormat *GetMidiFormat() const override { return &format; }
    // For an unknown rule or an index out of range it returns false and leaves offset and code as
    // they were.
    bool GetAssignRuleEntry(int rule, int index, int &offset, int &code) const override
    {
        const auto it = rules.find(rule);
        if (it == rules.end() || index < 0 || index >= int(it->second.size()))
            return false;
        offset = it->second[size_t(index)].first;
        code = it->second[size_t(index)].second;
        return true;
    }
    TMIDIProxyInOut *MIDI(int port) override { return port == 0 && !suppressed ? &proxy : nullptr; }

    unsigned char device = 5;
    unsigned char channel = 2;
    bool suppressed = false;
    CMidiFormat format;
    RecordingPort proxy;
    // For each rule number, the (offset, code) entries in order.
    std::map<int, std::vector<std::pair<int, int>>> rules;
};

// One template section: name, midi_type, template bytes, device position,
// byte count position, address position, checksum start, address length and
// the optional computed byte.
struct Template
{
    const char *name;
    int midiType;
    const char *bytes;
    int devicePos, countPos, adrsPos, checksum, adrsLen;
    // A dataPos of -1 leaves out every data_ item. These defaults let most rows give only the
    // first eight fields.
    int dataPos = -1, dataLenStatus = 0, dataOffset = 0;
};

// Writes one template section. midi_format is the byte count, half the hex text's length, followed
// by the hex: "F07D105F" gives "4,F07D105F". header is 1 and modify_flag is 0 for every template.
QByteArray section(const Template &t)
{
    QByteArray s = QByteArray("[") + t.name + "]\r\n";
    s += "midi_type=" + QByteArray::number(t.midiType) + "\r\n";
    s += "midi_format=" + QByteArray::number(qstrlen(t.bytes) / 2) + "," + t.bytes + "\r\n";
    s += "device_num_pos=" + QByteArray::number(t.devicePos) + "\r\n";
    s += "byte_count_pos=" + QByteArray::number(t.countPos) + "\r\n";
    s += "adrs_pos=" + QByteArray::number(t.adrsPos) + "\r\n";
    s += "checksum=" + QByteArray::number(t.checksum) + ",0\r\n";
    s += "header=1\r\nadrsLen=" + QByteArray::number(t.adrsLen) + "\r\nmodify_flag=0\r\n";
    if (t.dataPos >= 0) {
        s += "data_pos=" + QByteArray::number(t.dataPos) + "\r\n";
        s += "data_len_status=" + QByteArray::number(t.dataLenStatus) + "\r\n";
        s += "data_status=0\r\n";
        s += "data_offset=" + QByteArray::number(t.dataOffset) + "\r\n";
    }
    return s;
}

// Types 0 to 9 use template i for every kind of message, except type 0
// whose bulk dump is template 2; type 10 names no template and type 11 one
// beyond the list.
const Template kTemplates[] = {
    {"PrmChng", 0, "F07D105F", 2, -1, 4, -1, 3},
    {"PrmChngSum", 0, "F07D105F", 2, -1, 4, 4, 3},
    {"Dump", 0, "F07D105F0000", 2, 4, 6, 4, 3},
    {"HighNibble", 0, "F07D1025", 2, -1, 4, -1, 3, 3, 1, 3},
    {"ProgChng", 3, "C0", 0, -1, 0, -1, 1},
    {"CtrlChng", 1, "B0", 0, -1, 0, -1, 1},
    {"Assign", 4, "F07D105F", 2, -1, 4, -1, 3},
    {"TooLong", 0, "F07D105F000000000000", 2, -1, 4, -1, 3},
    {"DevicePosBeyond", 0, "F07D105F", 40, -1, 4, -1, 3},
    {"LowNibble", 0, "F07D1025", 2, -1, 4, -1, 3, 3, 2, 3},
};

// Builds a type table of 12 rows and a list of the 10 templates. Row i for 1 to 9 repeats i, and
// row 10 names no template. Row 11 "20,,20,20,20\t5" tests runs of separators and the TAB end, and
// its index 20 lies past the list.
QByteArray definitionFile()
{
    QByteArray f = "[midi_format]\r\nsize=12\r\n0=0,0,0,2\r\n";
    for (int i = 1; i < 10; ++i)
    {
        const QByteArray n = QByteArray::number(i);
        f += n + "=" + n + "," + n + "," + n + "," + n + "\r\n";
    }
    f += "10=-1,-1,-1,-1\r\n11=20,,20,20,20\t5\r\n";
    f += "[midi_format_list]\r\nsize=10\r\n";
    for (int i = 0; i < 10; ++i)
        f += QByteArray::number(i) + "=" + kTemplates[i].name + "\r\n";
    for (const Template &t : kTemplates)
        f += section(t);
    return f;
}

class MidiCtrlTest : public ::testing::Test
{
protected:
    // Loads the templates before each test. A failed load stops the test and shows the format's
    // error text.
    void SetUp() override
    {
        const QString path = m_Dir.filePath(QStringLiteral("map.tpm"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(definitionFile());
        file.close();
        ASSERT_TRUE(map.format.MakeList(path)) << map.format.ErrorString().toStdString();
    }

    // Every message written to the recording port, in order.
    QList<QByteArray> sent() const { return map.proxy.messages(); }

    QTemporaryDir m_Dir;
    FakeMap map;
};

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// Pointer into b's own bytes, so b must stay alive and keep its size while the pointer is used.
uchar *u(QByteArray &b)
{
    return reinterpret_cast<uchar *>(b.data());
}

} // namespace

TEST_F(MidiCtrlTest, TemplatesAreRead)
{
    const CMidiFormat &f = map.format;
    EXPECT_EQ(f.GetMidiTypeSize(), 12);
    EXPECT_EQ(f.GetMidiFrmtSize(), 10);
    // The four fields pack from low to high: row 0's last field, 2, lands in the top byte.
    EXPECT_EQ(uint32_t(f.GetMidiTypeInfo(0)), 0x02000000u);
    EXPECT_EQ(uint32_t(f.GetMidiTypeInfo(3)), 0x03030303u);
    EXPECT_EQ(f.GetMidiTypeInfo(10), -1);
    // Each of row 11's fields is 20, which is 0x14. The empty field is skipped and the 5 after the
    // TAB is never read.
    EXPECT_EQ(uint32_t(f.GetMidiTypeInfo(11)), 0x14141414u) << "runs of separators count as one; a TAB ends the value";
    EXPECT_EQ(f.GetAdrLen(0), 3);
    // An out-of-range type gives an address length of 0.
    EXPECT_EQ(f.GetAdrLen(12), 0);
    EXPECT_EQ(f.GetMidiTypeName(0), QStringLiteral("F0 7D 10 5F "));

    const MIDI_FRMT dump = f.GetMidiFrmtInfo(2);
    EXPECT_EQ(dump.midi_format_size, 6);
    EXPECT_EQ(dump.byte_count_pos, 4);
    EXPECT_EQ(dump.checksum, 4);
    EXPECT_TRUE(dump.header);
    // Positions given as -1 read back as 0xFFFF. PrmChng writes no data_pos, so it stays 0.
    const MIDI_FRMT none = f.GetMidiFrmtInfo(0);
    EXPECT_EQ(none.byte_count_pos, 0xFFFF);
    EXPECT_EQ(none.checksum, 0xFFFF);
    EXPECT_EQ(none.data_pos, 0) << "optional items start at 0";
    EXPECT_EQ(f.GetMidiFrmtInfo(3).data_offset, 3);
}

TEST_F(MidiCtrlTest, ParameterMessages)
{
    // Type i uses template i. Two traces: the 10 at device_num_pos 2 becomes 15 with device 5, and
    // in the checksum row the 50 brings 30+00+01+7F+50 to 0x100, a multiple of 0x80.
    const struct {
        const char *what;
        short type;
        const char *address, *data;
        const char *expected; // nullptr: nothing is sent
    } cases[] = {
        {"9-byte parameter change", 0, "300001", "7F", "F07D155F3000017FF7"},
        {"checksum over address and data", 1, "300001", "7F", "F07D155F3000017F50F7"},
        {"high nibble of data_pos", 3, "300001", "7F", "F07D15353000017FF7"},
        {"low nibble of data_pos", 9, "300001", "7F", "F07D15233000017FF7"},
        {"program change from the address", 4, "05", "90", "C20500"},
        {"program change from the data", 4, "05", "10", "C21000"},
        {"control change, one address byte", 5, "07", "64", "B20764"},
        {"control change, two data bytes", 5, "B0", "0764", "B20764"},
        {"template longer than the message", 7, "300001", "7F", nullptr},
        {"device position beyond the message", 8, "300001", "7F", nullptr},
        {"type without template", 10, "300001", "7F", nullptr},
        {"template index beyond the list", 11, "300001", "7F", nullptr},
        {"type equal to the type count", 12, "300001", "7F", nullptr},
        {"negative type", -1, "300001", "7F", nullptr},
    };
    for (const auto &c : cases) {
        map.proxy.clear();
        QByteArray address = hex(c.address), data = hex(c.data);
        // A last argument of -1 picks no assign rule, as the assign test shows.
        CMidiCtrl(&map, 0).ParamChange(c.type, u(address), u(data), short(data.size()), -1);
        if (!c.expected) {
            EXPECT_TRUE(sent().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(sent().size(), 1u) << c.what;
        EXPECT_EQ(sent()[0].toHex().toUpper(), QByteArray(c.expected)) << c.what;
    }
}

TEST_F(MidiCtrlTest, EveryOperationRefusesBadIndexes)
{
    QByteArray address = hex("300001"), data = hex("7F");
    // Types -1 and 12 lie outside the 12-row table, 10 and 11 name no usable template, and 7 and 8
    // have templates that do not fit the message.
    for (short type : {short(-1), short(7), short(8), short(10), short(11), short(12)}) {
        CMidiCtrl ctrl(&map, 0);
        ctrl.PrmChng(type, u(address), u(data), 1);
        ctrl.PrmChng(type, u(address), u(data), 1, 0);
        ctrl.ParamRequest(type, u(address), u(data), 1);
        ctrl.BulkRequest(type, u(address), u(data), 1);
        ctrl.BulkOut(type, u(address), u(data), 1);
        int size = -1;
        // A refused pre-process returns null and sets size to 0.
        EXPECT_EQ(ctrl.PreProcessBulkOut(type, u(address), u(data), 1, size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(ctrl.PreProcessBulkRequest(type, u(address), u(data), 1, size), nullptr);
        EXPECT_EQ(ctrl.GetPrmChngSize(type, 1), 0);
        uchar buffer[16];
        std::memset(buffer, 0xAA, sizeof buffer);
        // -1 means failure. A built message returns its length minus one, as in the 8 further
        // down.
        EXPECT_EQ(ctrl.FormPrmChngBuffer(type, buffer, u(address), u(data), 1), -1);
        EXPECT_EQ(buffer[0], 0xAA) << "nothing is written for a message that cannot be built";
        EXPECT_TRUE(sent().empty()) << "type " << type;
    }
    CMidiCtrl ctrl(&map, 0);
    EXPECT_EQ(ctrl.GetMidiBuffSize(-1, 1), 0);
    EXPECT_EQ(ctrl.GetMidiBuffSize(10, 1), 0);
    EXPECT_EQ(ctrl.GetMidiBuffSize(0, -1), 0);
    // The lengths match adrs_pos 4 + adrsLen 3 + data + F7: 9 for one data byte and 10 for two.
    // Only 10 holds the 10-byte TooLong template.
    EXPECT_EQ(ctrl.GetMidiBuffSize(7, 1), 0) << "a 9-byte message cannot hold a 10-byte template";
    EXPECT_EQ(ctrl.GetMidiBuffSize(7, 2), 10);
}

TEST_F(MidiCtrlTest, BulkDumpCountsIn8BitHalves)
{
    QByteArray address = hex("020000");
    // 300 data bytes, each below 0x80.
    QByteArray data(300, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i & 0x7F);
    CMidiCtrl ctrl(&map, 0);
    ctrl.BulkOut(0, u(address), u(data), short(data.size()));
    ASSERT_EQ(sent().size(), 1u);
    const QByteArray m = sent()[0];
    ASSERT_EQ(m.size(), 6 + 3 + 300 + 2);
    // Template Dump with device 5 at byte 2. Bytes 4 and 5 hold the count 300 as 01 2C, whole
    // bytes rather than 7-bit groups.
    EXPECT_EQ(m.left(6).toHex().toUpper(), QByteArray("F07D155F012C"));
    EXPECT_EQ(m.mid(6, 3), address);
    EXPECT_EQ(m.mid(9, 300), data);
    // The checksum covers the count, the address and the data: 2 + 3 + 300 = 305 bytes, which is
    // the length less the 4 leading bytes and the 2 at the end.
    const uchar sum = CMidiCtrl::GetCheckSum(reinterpret_cast<const uchar *>(m.constData()) + 4, short(m.size() - 6));
    EXPECT_EQ(uchar(m.at(m.size() - 2)), sum);
    EXPECT_EQ(uchar(m.at(m.size() - 1)), 0xF7);

    int size = 0;
    // Builds the same bytes into a new[] buffer that the caller owns and frees.
    uchar *pre = ctrl.PreProcessBulkOut(0, u(address), u(data), short(data.size()), size);
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(pre), size), m);
    delete[] pre;
    EXPECT_EQ(sent().size(), 1u) << "pre-processing sends nothing";

    // An empty dump: no data, count 00 00.
    ctrl.BulkRequest(2, u(address), nullptr, 0);
    // Type 2's bulk request also uses Dump, with count 00 00. The checksum is 7E because 02 + 7E =
    // 0x80.
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].toHex().toUpper(), QByteArray("F07D155F0000020000") + QByteArray("7E")
                                               + QByteArray("F7"));
}

// A template may stop short of the address: the bytes between are 00, not
// whatever the message buffer held, and the checksum covers them as such.
TEST(MidiCtrlLayout, BytesBetweenTemplateAndAddressAreZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("short.tpm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Template Short is only F0 7D, but it places the device at 2, the address at 4 and the
    // checksum start at 2, so byte 3 comes from no item.
    file.write("[midi_format]\r\nsize=1\r\n0=0,0,0,0\r\n[midi_format_list]\r\nsize=1\r\n0=Short\r\n"
               + section({"Short", 0, "F07D", 2, -1, 4, 2, 3}));
    file.close();
    FakeMap map;
    ASSERT_TRUE(map.format.MakeList(path));
    QByteArray address = hex("300001"), data = hex("7F");
    CMidiCtrl ctrl(&map, 0);
    // Each path runs twice, so a byte left over from the first build would show in the second.
    for (int i = 0; i < 2; ++i) {
        ctrl.ParamChange(0, u(address), u(data), 1, -1);
        int size = 0;
        uchar *pre = ctrl.PreProcessBulkOut(0, u(address), u(data), 1, size);
        ASSERT_NE(pre, nullptr);
        map.proxy.write(size, pre);
        delete[] pre;
    }
    ASSERT_EQ(map.proxy.messages().size(), 4);
    for (const QByteArray &m : map.proxy.messages())
        EXPECT_EQ(m.toHex().toUpper(), QByteArray("F07D05003000017F4BF7"));
    uchar buffer[10];
    std::memset(buffer, 0xAA, sizeof buffer);
    // The message fills all 10 bytes, and the return value 9 is the index of its last byte.
    EXPECT_EQ(ctrl.FormPrmChngBuffer(0, buffer, u(address), u(data), 1), 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buffer), 10).toHex().toUpper(), QByteArray("F07D05003000017F4BF7"));
}

TEST_F(MidiCtrlTest, CaptureThenSend)
{
    QByteArray address = hex("300001"), data = hex("7F");
    CMidiCtrl ctrl(&map, 0);
    // The next message built is kept instead of sent.
    ctrl.PreProcessNextMessage();
    ctrl.ParamChange(0, u(address), u(data), 1, -1);
    EXPECT_TRUE(sent().empty());
    int size = 0;
    // Handed out as a new[] buffer, which the test frees.
    uchar *captured = ctrl.GetPreProcessedMessage(size);
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(captured), size).toHex().toUpper(),
              QByteArray("F07D155F3000017FF7"));
    delete[] captured;
    EXPECT_EQ(ctrl.GetPreProcessedMessage(size), nullptr) << "handed over once";
    EXPECT_EQ(size, 0);

    // A capture covers one message, so this one is sent.
    ctrl.ParamChange(0, u(address), u(data), 1, -1);
    ASSERT_EQ(sent().size(), 1u);

    // Channel messages are captured too; an uncollected capture is the
    // builder's to free.
    ctrl.PreProcessNextMessage();
    // Type 4 uses the ProgChng template, a channel message.
    ctrl.ParamChange(4, u(address), u(data), 1, -1);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(MidiCtrlTest, AssignRulesRewriteBytesInsideTheMessage)
{
    // Entries for rule 0 as (offset, code) pairs. Offsets 10 and -9 lie outside the 9-byte
    // message.
    map.rules[0] = {{0, 3}, {1, 0}, {2, 9}, {10, 3}, {-9, 3}};
    QByteArray address = hex("300001"), data = hex("7F");
    CMidiCtrl ctrl(&map, 0);
    ctrl.ParamChange(6, u(address), u(data), 1, 0);
    ctrl.ParamChange(6, u(address), u(data), 1, -1);
    ctrl.ParamChange(6, u(address), u(data), 1, 4);
    ASSERT_EQ(sent().size(), 3u);
    // Rule 0 leaves the plain message unchanged except the first address byte, which turns from 30
    // to 02.
    EXPECT_EQ(sent()[0].toHex().toUpper(), QByteArray("F07D155F0200017FF7"));
    EXPECT_EQ(sent()[1].toHex().toUpper(), QByteArray("F07D155F3000017FF7"));
    EXPECT_EQ(sent()[2].toHex().toUpper(), QByteArray("F07D155F3000017FF7")) << "no such rule: unchanged";
}

TEST_F(MidiCtrlTest, PortsAndFixedMessages)
{
    CMidiCtrl ctrl(&map, 0);
    // The identity request carries device 3. The channel message takes channel 2, so C0 becomes
    // C2.
    ctrl.IdentityRequest(3);
    ctrl.SendChMsg(0xC0, 0x11);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].toHex().toUpper(), QByteArray("F07E030601F7"));
    EXPECT_EQ(sent()[1].toHex().toUpper(), QByteArray("C211"));

    const uchar bytes[] = {0x7D, 0x10, 0x5F};
    // 7D + 10 + 5F + 14 = 0x100, so the checksum completes the sum to a multiple of 0x80.
    EXPECT_EQ(CMidiCtrl::GetCheckSum(bytes, 3), 0x14);

    QByteArray address = hex("300001"), data = hex("7F");
    uchar buffer[9];
    EXPECT_EQ(ctrl.GetPrmChngSize(0, 1), 9);
    EXPECT_EQ(ctrl.FormPrmChngBuffer(0, buffer, u(address), u(data), 1), 8);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buffer), 9).toHex().toUpper(), QByteArray("F07D155F3000017FF7"));

    // Suppressed MIDI or another port: built and dropped.
    map.suppressed = true;
    // A suppressed host, port 1 and a null host each leave the builder without a port, so the
    // count stays at two.
    CMidiCtrl(&map, 0).ParamChange(0, u(address), u(data), 1, -1);
    map.suppressed = false;
    CMidiCtrl(&map, 1).ParamChange(0, u(address), u(data), 1, -1);
    CMidiCtrl(nullptr, 0).ParamChange(0, u(address), u(data), 1, -1);
    EXPECT_EQ(sent().size(), 2u);
}

TEST(MidiFormat, LoadFailsOnMissingOrFaultyItems)
{
    const struct {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"no type table", "[midi_format_list]\r\nsize=0\r\n"},
        {"missing row", "[midi_format]\r\nsize=2\r\n0=0,0,0,0\r\n[midi_format_list]\r\nsize=0\r\n"},
        {"missing template section",
         "[midi_format]\r\nsize=0\r\n[midi_format_list]\r\nsize=1\r\n0=nothere\r\n"},
        {"name longer than 63",
         "[midi_format]\r\nsize=0\r\n[midi_format_list]\r\nsize=1\r\n0=" + QByteArray(64, 'n') + "\r\n"},
        {"missing adrsLen",
         "[midi_format]\r\nsize=0\r\n[midi_format_list]\r\nsize=1\r\n0=t\r\n[t]\r\nmidi_type=0\r\n"
         "midi_format=1,F0\r\ndevice_num_pos=0\r\nbyte_count_pos=-1\r\nadrs_pos=1\r\nchecksum=-1,0\r\n"
         "header=0\r\nmodify_flag=0\r\n"},
        {"negative count",
         "[midi_format]\r\nsize=0\r\n[midi_format_list]\r\nsize=1\r\n0=t\r\n[t]\r\nmidi_type=0\r\n"
         "midi_format=-4,F0\r\n"},
    };
    // Each file breaks the load in one way: fewer rows than size, a template section that is
    // missing, a name of 64 characters, no adrsLen, or a negative byte count.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.tpm"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
        f.close();
        CMidiFormat format;
        EXPECT_FALSE(format.MakeList(path)) << c.what;
        // Each failure also leaves an error text.
        EXPECT_FALSE(format.ErrorString().isEmpty()) << c.what;
    }
    CMidiFormat format;
    // A path with no file fails as well.
    EXPECT_FALSE(format.MakeList(QStringLiteral("/nonexistent/map.tpm")));
}
