// The block map's write path: storing a value, its parameter change through
// the map's port, the solo and mute gate, the hand-over to the remote
// surface, links and initial data.
#include "BlockMapFixture.h"

#include <gtest/gtest.h>

using namespace BlockMapFixture;

namespace {

uchar *u(QByteArray &b)
{
    return reinterpret_cast<uchar *>(b.data());
}

class EditorBlkWrite : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m.load(fixtureText())); }

    bool write(std::initializer_list<int> address, std::initializer_list<int> value, bool &linked,
               LINKFLAG link = LINK_ON, MIDIFLAG midi = MIDI_ON, bool fromRemote = false)
    {
        QByteArray a = bytes(address);
        QByteArray v = bytes(value);
        return m.blk.SetData(0, u(a), u(v), linked, link, midi, fromRemote, 0xFF);
    }
    bool write(std::initializer_list<int> address, std::initializer_list<int> value)
    {
        bool linked = false;
        return write(address, value, linked);
    }

    QByteArray value(std::initializer_list<int> address)
    {
        QByteArray a = bytes(address);
        uchar out[8] = {};
        const int n = m.blk.GetData(0, u(a), out);
        return QByteArray(reinterpret_cast<char *>(out), n);
    }

    PRMINFO info(std::initializer_list<int> address)
    {
        QByteArray a = bytes(address);
        PRMINFO i;
        EXPECT_TRUE(m.blk.GetPrmInfo(0, u(a), i));
        return i;
    }

    QList<QByteArray> sent() const
    {
        QList<QByteArray> out;
        for (const QByteArray &s : m.owner.port.messages())
            out.append(hex(s));
        return out;
    }

    Map m;
};

} // namespace

TEST_F(EditorBlkWrite, StoresSendsAndTellsTheRemoteSurface)
{
    bool linked = true;
    ASSERT_TRUE(write({0x37, 0x05, 0x11}, {0x30}, linked));
    EXPECT_FALSE(linked); // no link on this group
    EXPECT_EQ(value({0x37, 0x05, 0x11}), bytes({0x30}));
    EXPECT_EQ(sent(), QList<QByteArray>{"F0 7D 10 5F 37 05 11 30 F7"});
    ASSERT_EQ(m.owner.remote.size(), 1);
    EXPECT_EQ(m.owner.remote[0].midiType, 0u);
    EXPECT_EQ(hex(m.owner.remote[0].address), "37 05 11");
    EXPECT_EQ(m.owner.remote[0].count, 1u);
    EXPECT_EQ(m.owner.remote[0].value, 0x30u);

    // A 2-byte value travels whole and reaches the surface as one number.
    m.owner.device = 5;
    ASSERT_TRUE(write({0x37, 0x01, 0x06}, {0x12, 0x34}));
    EXPECT_EQ(sent().last(), "F0 7D 15 5F 37 01 06 12 34 F7");
    EXPECT_EQ(m.owner.remote.last().value, 0x1234u);
    // Other repeats keep their values.
    EXPECT_EQ(value({0x37, 0x02, 0x06}), bytes({0x00, 0x00}));
}

TEST_F(EditorBlkWrite, MessageAndSurfaceConditions)
{
    struct Case
    {
        const char *what;
        MIDIFLAG midi;
        bool fromRemote;
        bool multiMap;
        bool suppressed;
        int messages;
        int remoteCalls;
    };
    const Case cases[] = {
        {"MIDI on", MIDI_ON, false, true, false, 1, 1},
        {"MIDI off", MIDI_OFF, false, true, false, 0, 0},
        {"write from the surface", MIDI_ON, true, true, false, 1, 0},
        {"voice map", MIDI_ON, false, false, false, 1, 0},
        {"MIDI suppressed", MIDI_ON, false, true, true, 0, 1},
    };
    for (const Case &c : cases) {
        m.owner.port.clear();
        m.owner.remote.clear();
        m.owner.remoteMode = c.multiMap;
        m.owner.suppressed = c.suppressed;
        bool linked = false;
        ASSERT_TRUE(write({0x36, 0x00, 0x10}, {0x11}, linked, LINK_ON, c.midi, c.fromRemote)) << c.what;
        EXPECT_EQ(value({0x36, 0x00, 0x10}), bytes({0x11})) << c.what;
        EXPECT_EQ(m.owner.port.messages().size(), c.messages) << c.what;
        EXPECT_EQ(m.owner.remote.size(), c.remoteCalls) << c.what;
    }
}

TEST_F(EditorBlkWrite, NotAParameterChangesNothing)
{
    bool linked = true;
    EXPECT_FALSE(write({0x37, 0x01, 0x13}, {0x01}, linked));
    EXPECT_FALSE(linked);
    EXPECT_FALSE(write({0x37, 0x08, 0x10}, {0x01}, linked)); // repeat 8 of 8
    EXPECT_TRUE(m.owner.port.messages().isEmpty());
    EXPECT_TRUE(m.owner.remote.isEmpty());
}

TEST_F(EditorBlkWrite, SoloAndMuteGate)
{
    struct Case
    {
        const char *what;
        QList<int> solo;
        QList<int> mute;
        QByteArray address;
        bool sent;
    };
    const Case cases[] = {
        {"nothing soloed or muted", {}, {}, bytes({0x37, 0x05, 0x10}), true},
        {"another part soloed", {2}, {}, bytes({0x37, 0x05, 0x10}), false},
        {"this part soloed too", {2, 5}, {}, bytes({0x37, 0x05, 0x10}), true},
        {"this part muted", {}, {5}, bytes({0x37, 0x05, 0x10}), false},
        {"muted but soloed", {5}, {5}, bytes({0x37, 0x05, 0x10}), true},
        {"another part muted", {}, {4}, bytes({0x37, 0x05, 0x10}), true},
        {"not a volume, part soloed elsewhere", {2}, {5}, bytes({0x37, 0x05, 0x11}), true},
    };
    for (const Case &c : cases) {
        Map map;
        ASSERT_TRUE(map.load(fixtureText()));
        for (int p : c.solo)
            ASSERT_TRUE(map.blk.SetSoloStatus(p, true));
        for (int p : c.mute)
            ASSERT_TRUE(map.blk.SetMuteStatus(p, true));
        QByteArray a = c.address;
        QByteArray v = bytes({0x2A});
        bool linked = false;
        ASSERT_TRUE(map.blk.SetData(0, u(a), u(v), linked, LINK_ON, MIDI_ON, false, 0)) << c.what;
        EXPECT_EQ(map.owner.port.messages().size(), c.sent ? 1 : 0) << c.what;
        // A held-back change is still stored and still shown on the surface.
        uchar out[1] = {};
        EXPECT_EQ(map.blk.GetData(0, u(a), out), 1);
        EXPECT_EQ(out[0], 0x2A) << c.what;
        EXPECT_EQ(map.owner.remote.size(), 1) << c.what;
    }
}

TEST_F(EditorBlkWrite, SoloAndMuteStatuses)
{
    EXPECT_FALSE(m.blk.IsSoloMode());
    EXPECT_TRUE(m.blk.SetSoloStatus(3, true));
    EXPECT_TRUE(m.blk.IsSoloMode());
    EXPECT_TRUE(m.blk.IsSoloStatus(3));
    EXPECT_FALSE(m.blk.IsSoloStatus(8));
    EXPECT_FALSE(m.blk.SetSoloStatus(8, true));
    EXPECT_FALSE(m.blk.SetMuteStatus(-1, true));
    EXPECT_TRUE(m.blk.SetMuteStatus(7, true));
    EXPECT_TRUE(m.blk.IsMuteMode());

    int type = -1;
    uchar *a = m.blk.GetVolumeAddress(6, type);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(a), 3)), "37 06 10");
    type = -1;
    EXPECT_EQ(m.blk.GetVolumeAddress(8, type), nullptr);
    EXPECT_EQ(type, -1);
    QByteArray v = bytes({0x37, 0x04, 0x10});
    EXPECT_EQ(m.blk.CheckVolumeAddress(5, u(v), 3), 4); // the type is not compared
    QByteArray pan = bytes({0x37, 0x04, 0x11});
    EXPECT_EQ(m.blk.CheckVolumeAddress(0, u(pan), 3), -1);
    EXPECT_EQ(m.blk.CheckVolumeAddress(0, u(v), 4), -1); // longer than the stored address

    // Volume messages: silenced with zeros, otherwise the stored value; the
    // stored value stays.
    m.blk.SendVolumeParam(3, true);
    m.blk.SendVolumeParam(3, false);
    m.blk.SendVolumeParam(8, false);
    EXPECT_EQ(sent(), (QList<QByteArray>{"F0 7D 10 5F 37 03 10 00 F7", "F0 7D 10 5F 37 03 10 64 F7"}));
    EXPECT_EQ(value({0x37, 0x03, 0x10}), bytes({0x64}));
}

TEST_F(EditorBlkWrite, WithoutSoloMuteInformationEverythingIsSent)
{
    Map plain;
    ASSERT_TRUE(plain.load(removeSection(fixtureText(), "solo_mute_info")));
    EXPECT_FALSE(plain.blk.SetSoloStatus(2, true));
    EXPECT_FALSE(plain.blk.SetMuteStatus(5, true));
    QByteArray a = bytes({0x37, 0x05, 0x10});
    QByteArray v = bytes({0x01});
    bool linked = false;
    ASSERT_TRUE(plain.blk.SetData(0, u(a), u(v), linked, LINK_ON, MIDI_ON, false, 0));
    EXPECT_EQ(plain.owner.port.messages().size(), 1);
}

TEST_F(EditorBlkWrite, LinkedWriteAppliesItsInitialData)
{
    m.owner.device = 0;
    bool linked = false;
    ASSERT_TRUE(write({0x37, 0x02, 0x12}, {0x00}, linked));
    EXPECT_TRUE(linked);
    // Rule 0 -> 37 02 05: no value (FF), so the current 20 is limited to the
    // new maximum 0F; no message (not a 47 xx 06 address).
    EXPECT_EQ(value({0x37, 0x02, 0x05}), bytes({0x0F}));
    PRMINFO t = info({0x37, 0x02, 0x05});
    EXPECT_EQ(t.maximum[0], 0x0F);
    EXPECT_EQ(t.name, QStringLiteral("Target"));
    // Rule 1 -> 37 02 06: the 2-byte value 40 10 into current and default
    // data, sent after the written parameter's own message.
    EXPECT_EQ(value({0x37, 0x02, 0x06}), bytes({0x40, 0x10}));
    QByteArray cut = bytes({0x37, 0x02, 0x06});
    uchar *def = nullptr;
    uchar n = 0;
    ASSERT_TRUE(m.blk.GetDef(0, u(cut), def, n));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(def), n), bytes({0x40, 0x10}));
    PRMINFO c = info({0x37, 0x02, 0x06});
    EXPECT_EQ(c.assignStyle, 1);
    EXPECT_EQ(c.dispStyle, 8);
    EXPECT_EQ(sent(), (QList<QByteArray>{"F0 7D 10 5F 37 02 12 00 F7", "F0 7D 10 5F 37 02 06 40 10 F7"}));
    // Only the written part's targets change.
    EXPECT_EQ(value({0x37, 0x03, 0x05}), bytes({0x20}));
    EXPECT_EQ(info({0x37, 0x03, 0x05}).maximum[0], 0x7F);
}

// A link that names nothing (an index past a table) resolves to nothing when
// the parameter is written: the value is stored and sent, nothing else
// changes, and re-applying all links passes over it.
TEST(EditorBlkDanglingLinks, ResolveToNothingWhenUsed)
{
    struct Case
    {
        const char *what;
        const char *section;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {"link index past the links", "Part", "2", "370012,0,2,1,00,03,00,0,0,7,ElemType"},
        {"link naming a missing address set", "InitLinkList", "0", "5,0"},
        {"link naming a missing key map", "InitLinkList", "0", "0,5"},
        {"key naming a missing data set", "Map0", "0", "00,9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Map m;
        ASSERT_TRUE(m.load(setItem(fixtureText(), c.section, c.key, c.value)));
        m.owner.device = 0;
        QByteArray a = bytes({0x37, 0x02, 0x12});
        QByteArray v = bytes({0x00});
        bool linked = false;
        ASSERT_TRUE(m.blk.SetData(0, u(a), u(v), linked, LINK_ON, MIDI_ON, false, 0xFF));
        EXPECT_TRUE(linked); // the group has a link, whether or not it applies
        QByteArray target = bytes({0x37, 0x02, 0x05});
        uchar out[4] = {};
        ASSERT_EQ(m.blk.GetData(0, u(target), out), 1);
        EXPECT_EQ(out[0], 0x20);
        ASSERT_EQ(m.owner.port.messages().size(), 1);
        EXPECT_EQ(hex(m.owner.port.messages().first()), "F0 7D 10 5F 37 02 12 00 F7");
        m.blk.ResetLink();
        ASSERT_EQ(m.blk.GetData(0, u(target), out), 1);
        EXPECT_EQ(out[0], 0x20);
    }
}

TEST_F(EditorBlkWrite, LinkKeysAndTheFallbackKey)
{
    // Value 01: set 1 (the duplicate key 01 -> 2 is ignored); Cutoff's item
    // has length 1, so its group now holds 1-byte values.
    ASSERT_TRUE(write({0x37, 0x01, 0x12}, {0x01}));
    EXPECT_EQ(value({0x37, 0x01, 0x05}), bytes({0x33}));
    QByteArray cutoff = bytes({0x37, 0x01, 0x06});
    EXPECT_EQ(m.blk.GetParamSize(0, u(cutoff)), 1);
    EXPECT_EQ(m.owner.port.messages().size(), 1); // set 1 does not send

    // Value 02 has no key; the preceding byte (the part's pan) makes the
    // second key: 01 then 02 -> set 2.
    ASSERT_TRUE(write({0x37, 0x04, 0x11}, {0x01}));
    ASSERT_TRUE(write({0x37, 0x04, 0x12}, {0x02}));
    EXPECT_EQ(value({0x37, 0x04, 0x05}), bytes({0x55}));
    // With the preceding byte 00 nothing resolves, yet the write is linked.
    ASSERT_TRUE(write({0x37, 0x05, 0x11}, {0x00}));
    bool linked = false;
    ASSERT_TRUE(write({0x37, 0x05, 0x12}, {0x02}, linked));
    EXPECT_TRUE(linked);
    EXPECT_EQ(value({0x37, 0x05, 0x05}), bytes({0x20}));
    // The row '7f,1' is never found: keys are upper case.
    ASSERT_TRUE(write({0x37, 0x06, 0x12}, {0x7F}, linked));
    EXPECT_EQ(value({0x37, 0x06, 0x05}), bytes({0x20}));

    // A value at the very start of its block has no preceding byte: the
    // second key is not tried and nothing changes.
    QByteArray first = bytes({0x37, 0x00, 0x10});
    QByteArray two = bytes({0x02});
    EXPECT_TRUE(m.blk.Setlink(0, u(first), u(two), 1, 0, 0));
    EXPECT_EQ(value({0x37, 0x00, 0x05}), bytes({0x20}));
    EXPECT_FALSE(m.blk.Setlink(0, u(first), u(two), 1, -1, 0));

    // Links off: nothing else changes and nothing is linked.
    ASSERT_TRUE(write({0x37, 0x07, 0x12}, {0x00}, linked, LINK_OFF));
    EXPECT_FALSE(linked);
    EXPECT_EQ(value({0x37, 0x07, 0x05}), bytes({0x20}));
}

TEST_F(EditorBlkWrite, InitialDataSendRuleOf47xx06)
{
    // ElemSw 47 01 01 = 00 -> set 3 (send): ElemLevel 47 01 06 keeps its
    // value limited to 3F, and is sent although the item carries no value.
    ASSERT_TRUE(write({0x47, 0x01, 0x01}, {0x00}));
    EXPECT_EQ(value({0x47, 0x01, 0x06}), bytes({0x3F}));
    EXPECT_EQ(sent(), (QList<QByteArray>{"F0 7D 10 5F 47 01 01 00 F7", "F0 7D 10 5F 47 01 06 3F F7"}));
    // = 01 -> set 4 (no send): limited, not sent.
    m.owner.port.clear();
    ASSERT_TRUE(write({0x47, 0x02, 0x01}, {0x01}));
    EXPECT_EQ(value({0x47, 0x02, 0x06}), bytes({0x3F}));
    EXPECT_EQ(m.owner.port.messages().size(), 1);
}

TEST_F(EditorBlkWrite, InitialDataNeverLeavesTheGroup)
{
    // A 4-byte item for a 1-byte parameter: the group keeps to its one byte
    // and the neighbouring value is untouched.
    INITDATAITEM item;
    item.length = 4;
    item.assignStyle = 2;
    item.dispStyle = 3;
    item.name = "Wide";
    item.minimum = bytes({0x01, 0x02, 0x03, 0x04});
    item.maximum = bytes({0x7F, 0x7F, 0x7F, 0x7F});
    item.data = bytes({0x11, 0x22, 0x33, 0x44});
    QByteArray a = bytes({0x37, 0x01, 0x05});
    ASSERT_TRUE(m.blk.SetInitData(0, u(a), item, true));
    EXPECT_EQ(m.blk.GetParamSize(0, u(a)), 1);
    EXPECT_EQ(value({0x37, 0x01, 0x05}), bytes({0x11}));
    EXPECT_EQ(value({0x37, 0x01, 0x06}), bytes({0x00, 0x00}));
    PRMINFO i = info({0x37, 0x01, 0x05});
    EXPECT_EQ(i.minimum[0], 0x01);
    EXPECT_EQ(i.name, QStringLiteral("Wide"));
    EXPECT_EQ(sent(), QList<QByteArray>{"F0 7D 10 5F 37 01 05 11 F7"});

    // A 1-byte item below the value's own width, then back to 2 bytes.
    item.length = 1;
    QByteArray cut = bytes({0x37, 0x01, 0x06});
    ASSERT_TRUE(m.blk.SetInitData(0, u(cut), item, false));
    EXPECT_EQ(m.blk.GetParamSize(0, u(cut)), 1);
    item.length = 2;
    ASSERT_TRUE(m.blk.SetInitData(0, u(cut), item, false));
    EXPECT_EQ(value({0x37, 0x01, 0x06}), bytes({0x11, 0x22}));

    QByteArray none = bytes({0x37, 0x01, 0x13});
    EXPECT_FALSE(m.blk.SetInitData(0, u(none), item, true));
}

TEST_F(EditorBlkWrite, ResettingLinksRestoresDefinitionsOnly)
{
    ASSERT_TRUE(write({0x37, 0x01, 0x12}, {0x01})); // Cutoff becomes 1 byte
    m.owner.port.clear();
    QByteArray a = bytes({0x37, 0x01, 0x12});
    QByteArray v = bytes({0x00});
    ASSERT_TRUE(m.blk.ResetLink(0, u(a), u(v), 1, 0));
    // Definitions of set 0 are back; the current data stays; nothing sent;
    // without a voice map the default copy stays too.
    QByteArray cut = bytes({0x37, 0x01, 0x06});
    EXPECT_EQ(m.blk.GetParamSize(0, u(cut)), 2);
    EXPECT_EQ(info({0x37, 0x01, 0x05}).maximum[0], 0x0F);
    EXPECT_EQ(value({0x37, 0x01, 0x05}), bytes({0x33}));
    uchar *def = nullptr;
    uchar n = 0;
    ASSERT_TRUE(m.blk.GetDef(0, u(cut), def, n));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(def), n), bytes({0x00, 0x00}));
    EXPECT_TRUE(m.owner.port.messages().isEmpty());

    m.owner.voiceMap = true;
    ASSERT_TRUE(m.blk.ResetLink(0, u(a), u(v), 1, 0));
    ASSERT_TRUE(m.blk.GetDef(0, u(cut), def, n));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(def), n), bytes({0x40, 0x10}));
    EXPECT_EQ(value({0x37, 0x01, 0x06}), bytes({0x00, 0x00}));

    EXPECT_FALSE(m.blk.ResetLink(0, u(a), u(v), 1, -1));

    // Re-applying every link: each part's Target gets the maximum of the set
    // its ElemType selects (01 in part 1: set 1, 00 elsewhere: set 0).
    EXPECT_EQ(info({0x37, 0x07, 0x05}).maximum[0], 0x7F);
    m.blk.ResetLink();
    for (int part = 0; part < 8; ++part) {
        QByteArray t = bytes({0x37, part, 0x05});
        PRMINFO i;
        ASSERT_TRUE(m.blk.GetPrmInfo(0, u(t), i));
        EXPECT_EQ(i.maximum[0], part == 1 ? 0x7F : 0x0F) << part;
    }
    EXPECT_TRUE(m.owner.port.messages().isEmpty());
}

TEST_F(EditorBlkWrite, MessagesWithoutStoring)
{
    QByteArray a = bytes({0x37, 0x00, 0x06});
    EXPECT_EQ(m.blk.GetPrmChngSize(0, u(a)), 10);
    QByteArray data = bytes({0x01, 0x02});
    QByteArray out(10, '\0');
    m.blk.FormPrmChngBuffer(0, u(a), u(data), 2, u(out));
    EXPECT_EQ(hex(out), "F0 7D 10 5F 37 00 06 01 02 F7");
    EXPECT_TRUE(m.owner.port.messages().isEmpty());
    EXPECT_EQ(value({0x37, 0x00, 0x06}), bytes({0x00, 0x00}));

    // Part assign: records in order; the second goes through an assign rule
    // (byte 1 after the template := the MIDI channel, byte 2 := 0).
    m.owner.channel = 3;
    m.blk.SendPartAssignPrmChng();
    EXPECT_EQ(sent(), (QList<QByteArray>{"F0 7D 10 5F 36 00 10 05 F7", "F0 7D 10 5F 36 03 00 06 F7"}));

    QByteArray blockData(128, '\x11');
    QByteArray common = bytes({0x36, 0x00, 0x10});
    ASSERT_TRUE(m.blk.SetBlkData(0, u(common), u(blockData)));
    EXPECT_EQ(value({0x36, 0x00, 0x20}), bytes({0x11, 0x11}));
    EXPECT_EQ(m.owner.port.messages().size(), 2);
}
