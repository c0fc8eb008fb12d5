// The remote control surface driven by the virtual panel through the
// parameter memory service, as the editor runs it: panel messages arrive on
// the service's remote port, edits go out on the instrument port, and the
// panel's LEDs, motor faders and display follow the multi.
//
// The reference template's panel: key position p sends note 18 + p (hex);
// the display has eight fields a line; the first page is the part mixer's
// pan page, whose encoders turn the pans of the eight shown parts.
#include "RemoteFixture.h"

#include "model/CPrmCtrl.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QScopeGuard>
#include <QThread>

#include <cstdlib>
#include <memory>

#include <thread>
#include <tuple>
#include <vector>

using namespace RemoteFixture;

namespace {

// Key positions of the panel.
enum Key {
    SelectPart1 = 0,
    SelectPart4 = 3,
    SelectMaster = 8,
    StatusPart1 = 9,
    KnobKey1 = 18,
    PageKind = 26,
    MixKey = 27,
    CommonKey = 28,
    EffectKey = 29,
    DisplayMode = 38,
    PanelMode = 39,
    EditorMode = 41,
    Modifier = 44,
    SoloMode = 45,
    BankDown = 47,
    BankUp = 48,
    PageJump = 49,
    PageLeft = 50,
    PageRight = 51,
};

// Part parameters (low address byte).
constexpr int kVolume = 0x0D;
constexpr int kPan = 0x0E;
constexpr int kMode = 0x04;
constexpr int kReceiveSw1 = 0x1F;

typedef std::tuple<int, int, int> Request;

// What the pages hear of the session object: window requests and the focus
// on the parameter last edited from the panel, connected by their
// signature strings as the part mixer connects them.
class SessionSignals : public QObject
{
    Q_OBJECT

public:
    explicit SessionSignals(QObject *session)
    {
        connect(session, SIGNAL(openGuiWindow(int,int,int)), this, SLOT(onOpenGuiWindow(int,int,int)));
        connect(session, SIGNAL(remoteControlFocus(int,int,int)), this, SLOT(onRemoteFocus(int,int,int)));
    }
    std::vector<Request> requests;
    std::vector<Request> focus;

public slots:
    void onOpenGuiWindow(int window, int sub, int previous) { requests.emplace_back(window, sub, previous); }
    void onRemoteFocus(int element, int channel, int param) { focus.emplace_back(element, channel, param); }
};

QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

// One letter a message: D display, S other system exclusive, L LED, F fader.
QString kinds(const QList<QByteArray> &messages)
{
    QString out;
    for (const QByteArray &m : messages) {
        const quint8 status = quint8(m.at(0));
        if (m.startsWith(QByteArray::fromHex("F043103E0E60")))
            out += QLatin1Char('D');
        else if (status == 0xF0)
            out += QLatin1Char('S');
        else if (status == 0x90)
            out += QLatin1Char('L');
        else if ((status & 0xF0) == 0xE0)
            out += QLatin1Char('F');
        else
            out += QLatin1Char('?');
    }
    return out;
}

// A pan as its display style shows it.
QByteArray panText(int pan)
{
    if (pan == 64)
        return "C";
    return (pan < 64 ? "L" : "R") + QByteArray::number(std::abs(pan - 64));
}

QByteArray fields(const QByteArray &line)
{
    QByteArray out;
    for (int f = 0; f < 8; ++f)
        out += field(line, f) + (f < 7 ? "|" : "");
    return out;
}

} // namespace

// The editor starts with the surface active and no message box; a full
// refresh sends the init lines, the part LEDs, both display lines, the
// current window's lines and every motor fader, in that order.
TEST(RemoteSurface, AFullRefreshSendsThePanelsWholeState)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    ServiceFixture::settle(10);
    EXPECT_TRUE(rig.mapMessages.messages().isEmpty());
    EXPECT_EQ(rig.surfaceMessages.messages(), QStringList());
    EXPECT_TRUE(rig.surface()->isActive());

    rig.panel.clearReceived();
    rig.surface()->Refresh(15);
    const QList<QByteArray> sent = rig.panel.received();
    // init lines | solo-mode LED, status LEDs 9-16, select LEDs 0-8 off, 0 on | page | enter line | faders
    EXPECT_EQ(kinds(sent), QStringLiteral("SL") + QStringLiteral("L").repeated(1 + 8 + 9 + 1) + QStringLiteral("DD")
                               + QStringLiteral("L") + QStringLiteral("F").repeated(9));
    ASSERT_EQ(sent.size(), 33);
    EXPECT_EQ(hex(sent[0]), "F0 43 10 3E 0E 61 01 F7");
    EXPECT_EQ(hex(sent[1]), "90 41 7F");
    EXPECT_EQ(sent[21].size(), 63);
    EXPECT_EQ(sent[22].size(), 63);
    EXPECT_EQ(hex(sent[23]), "90 33 7F"); // the mixer pages light the mix key

    EXPECT_EQ(rig.panel.upperLine(), "Part 1 Part 2 Part 3 Part 4 Part 5 Part 6 Part 7 Part 8");
    EXPECT_EQ(fields(rig.panel.lowerLine()), "C|C|C|C|C|C|C|C"); // the pans, by their display style
    for (int key : {int(EditorMode), int(SelectPart1), int(MixKey)})
        EXPECT_TRUE(rig.panel.ledLit(key)) << key;
    for (int key = 1; key <= SelectMaster; ++key)
        EXPECT_EQ(rig.panel.led(key), 0) << key;
    for (int key = StatusPart1; key < StatusPart1 + 8; ++key)
        EXPECT_TRUE(rig.panel.ledLit(key)) << key; // lit: the part plays
    EXPECT_EQ(rig.panel.led(SoloMode), 0);
    for (int fader = 0; fader < 8; ++fader)
        EXPECT_EQ(rig.panel.motorFader(fader), 100 * 1023 / 127) << fader;
    EXPECT_EQ(rig.panel.motorFader(8), 1023); // master volume 127
    EXPECT_EQ(rig.panel.unknownMessages(), 0);
}

// A fader moved on the panel sets its part's volume, which goes to the
// instrument, and the display shows the faders until displayTime (1500 ms,
// fifteen ticks) after the last move.
TEST(RemoteSurface, AFaderMoveEditsTheVolumeAndShowsTheFaders)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    SessionSignals session(rig.session());
    rig.instrument.clear();
    ServiceFixture::settle(10);
    EXPECT_FALSE(rig.session()->isDocDirty());

    rig.panel.moveFader(2, 512);
    EXPECT_EQ(rig.part(2, kVolume), 64); // (512 x 127 + 511) / 1023
    ASSERT_EQ(rig.instrument.messages().size(), 1);
    EXPECT_EQ(hex(rig.instrument.messages()[0]), "F0 7D 10 5F 37 02 0D 40 F7");
    EXPECT_EQ(field(rig.panel.upperLine(), 0), "FADER");
    EXPECT_EQ(fields(rig.panel.lowerLine()), "100|100|64|100|100|100|100|100");
    // The edit marks the document changed and moves the pages' focus to the
    // part's volume; it asks for no window.
    ServiceFixture::settle(10);
    EXPECT_TRUE(rig.session()->isDocDirty());
    EXPECT_EQ(session.focus, std::vector<Request>{Request(0x37, 2, kVolume)});
    EXPECT_TRUE(session.requests.empty());

    // A second move while the faders show rewrites its own field only.
    rig.panel.clearReceived();
    rig.panel.moveFader(3, 1023);
    EXPECT_EQ(rig.part(3, kVolume), 127);
    ASSERT_EQ(rig.panel.received().size(), 1);
    EXPECT_EQ(hex(rig.panel.received()[0]).left(23), "F0 43 10 3E 0E 60 54 20"); // lower field 3, from its separator
    EXPECT_EQ(field(rig.panel.lowerLine(), 3), "127");

    // The master fader edits the master volume.
    rig.panel.moveFader(8, 0);
    EXPECT_EQ(rig.value(0, 0, 0), 0);

    rig.ticks(14);
    EXPECT_EQ(field(rig.panel.upperLine(), 0), "FADER");
    rig.ticks(1);
    EXPECT_EQ(rig.panel.upperLine(), "Part 1 Part 2 Part 3 Part 4 Part 5 Part 6 Part 7 Part 8");
}

// Editor edits reach the panel: a part volume moves its motor fader and
// shows the faders, the master volume moves the master fader without the
// fader display, and a value on the page is shown again.
TEST(RemoteSurface, EditorEditsMoveTheMotorFadersAndTheValues)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());

    rig.set(0, 0, 0, 64); // master volume
    EXPECT_EQ(rig.panel.motorFader(8), 64 * 1023 / 127);
    EXPECT_EQ(field(rig.panel.upperLine(), 0), "Part 1");

    rig.setPart(0, kPan, 10);
    EXPECT_EQ(field(rig.panel.lowerLine(), 0), "L54");

    rig.setPart(3, kVolume, 127);
    EXPECT_EQ(rig.panel.motorFader(3), 1023);
    EXPECT_EQ(field(rig.panel.upperLine(), 0), "FADER");
    EXPECT_EQ(field(rig.panel.lowerLine(), 3), "127");

    // Part 9 has no motor fader while the first bank shows.
    rig.setPart(8, kVolume, 0);
    EXPECT_EQ(rig.panel.motorFader(0), 100 * 1023 / 127);
}

// Without a remote port the surface draws nothing (edits and refreshes build
// no display texts for nobody); a panel put on the port later is sent the
// state as it is then, edits made in between included.
TEST(RemoteSurface, APanelSetLaterGetsTheStateOfThatMoment)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.api()->MAPI_associate(nullptr, nullptr, 1, nullptr);
    rig.panel.clearReceived();

    rig.setPart(3, kVolume, 127);
    rig.set(0, 0, 0, 64); // master volume
    rig.surface()->Refresh(15);
    rig.ticks(20);
    EXPECT_TRUE(rig.panel.received().isEmpty());
    EXPECT_TRUE(rig.surface()->isActive());

    rig.api()->MAPI_associate(rig.panel.port(), nullptr, 1, nullptr);
    EXPECT_EQ(rig.panel.motorFader(3), 1023);
    EXPECT_EQ(rig.panel.motorFader(2), 100 * 1023 / 127);
    EXPECT_EQ(rig.panel.motorFader(8), 64 * 1023 / 127);
    EXPECT_EQ(rig.panel.upperLine(), "Part 1 Part 2 Part 3 Part 4 Part 5 Part 6 Part 7 Part 8");
    // And from then on edits show again.
    rig.setPart(2, kVolume, 0);
    EXPECT_EQ(rig.panel.motorFader(2), 0);
}

// Encoders step their field's parameter: the step count of the message,
// ten times that with the modifier key held, clamped to the range; other
// values, controllers and channels are not encoders.
TEST(RemoteSurface, EncodersStepTheirParameter)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    struct Case
    {
        const char *what;
        QByteArray message;
        bool modifier;
        int pan; // part 2's pan after the message, from 64
    };
    const Case cases[] = {
        {"one step up", QByteArray::fromHex("B01101"), false, 65},
        {"four steps down", QByteArray::fromHex("B01144"), false, 60},
        {"fifteen up with the modifier, clamped", QByteArray::fromHex("B0110F"), true, 127},
        {"one down with the modifier", QByteArray::fromHex("B01141"), true, 54},
        {"three steps are no encoder step", QByteArray::fromHex("B01143"), false, 64},
        {"direction 2 is no direction", QByteArray::fromHex("B01124"), false, 64},
        {"direction 8 is no direction", QByteArray::fromHex("B01184"), false, 64},
        {"controller 18 is no encoder", QByteArray::fromHex("B01801"), false, 64},
        {"an encoder on channel 2", QByteArray::fromHex("B11101"), false, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rig.setPart(1, kPan, 64);
        if (c.modifier)
            rig.panel.press(Modifier);
        rig.panel.send(c.message);
        if (c.modifier)
            rig.panel.release(Modifier);
        EXPECT_EQ(rig.part(1, kPan), c.pan);
        EXPECT_EQ(field(rig.panel.lowerLine(), 1), panText(c.pan));
    }
}

// The bank keys page the eight parts the keys, faders and display show;
// at either end they do nothing.
TEST(RemoteSurface, BankKeysStopAtTheEnds)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.setPart(8, kVolume, 127);

    rig.panel.clearReceived();
    rig.panel.tap(BankDown);
    EXPECT_TRUE(rig.panel.received().isEmpty());

    rig.panel.tap(BankUp);
    EXPECT_EQ(rig.panel.upperLine(), "Part 9 Part10 Part11 Part12 Part13 Part14 Part15 Part16");
    EXPECT_EQ(rig.panel.motorFader(0), 1023); // part 9's volume
    EXPECT_EQ(rig.panel.led(SelectPart1), 0);   // the selected part 1 is not shown
    rig.panel.clearReceived();
    rig.panel.tap(BankUp);
    EXPECT_TRUE(rig.panel.received().isEmpty());

    rig.panel.moveFader(1, 0);
    EXPECT_EQ(rig.part(9, kVolume), 0);
    EXPECT_EQ(rig.part(1, kVolume), 100);
    rig.panel.tap(BankDown);
    EXPECT_EQ(field(rig.panel.upperLine(), 0), "Part 1");
}

// Selection, page keys and key-on jumps move through the window tree; every
// change of page asks for the editor window it stands for: the part (1..16)
// or the common page (17) on the edit pages, the mixer (0) on the mixer
// pages, with the window shown before when the top window changed.
TEST(RemoteSurface, NavigationAsksForTheMatchingWindows)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    SessionSignals session(rig.session());
    struct Step
    {
        const char *what;
        std::function<void()> act;
        std::vector<Request> requests;
        QByteArray upper; // the page's first field
    };
    VirtualPanel &panel = rig.panel;
    const Step steps[] = {
        {"the page-kind key: part 1's first edit page", [&] { panel.tap(PageKind); }, {{1, 0, 0}}, "Volume"},
        {"part 4 on the same page", [&] { panel.tap(SelectPart4); }, {{4, 0, 1}}, "Volume"},
        {"page right", [&] { panel.tap(PageRight); }, {{4, 0, -1}}, "Voice"},
        {"page right past the category's last page", [&] { panel.tap(PageRight); }, {{4, 1, -1}}, "Cutoff"},
        {"page right with the page-jump key: the category's jump page",
         [&] {
             panel.press(PageJump);
             panel.tap(PageRight);
             panel.release(PageJump);
         },
         {{4, 1, -1}}, "LoFreq"},
        {"page left", [&] { panel.tap(PageLeft); }, {{4, 1, -1}}, "AEG At"},
        {"the master: the common pages", [&] { panel.tap(SelectMaster); }, {{17, 0, 4}}, "ArpSw"},
        {"the mix key jumps to the mixer", [&] { panel.tap(MixKey); }, {{0, 0, 17}}, "Part 1"},
        {"the effect key with the modifier fires both of its jumps",
         [&] {
             panel.press(Modifier);
             panel.tap(EffectKey);
             panel.release(Modifier);
         },
         {{17, 1, -1}, {17, 1, -1}}, "InsA"},
        {"page left three times: back to the first page",
         [&] {
             panel.tap(PageLeft);
             panel.tap(PageLeft);
             panel.tap(PageLeft);
         },
         {{17, 1, -1}, {17, 0, -1}, {17, 0, -1}}, "ArpSw"},
        {"page left from the first page wraps to the last", [&] { panel.tap(PageLeft); }, {{17, 1, -1}}, "InsA"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        session.requests.clear();
        s.act();
        EXPECT_EQ(session.requests, s.requests);
        EXPECT_EQ(field(panel.upperLine(), 0), s.upper);
    }
    // The jumps set the page-kind LED to the kind of page they reach; the
    // common pages light the common key while they show.
    EXPECT_TRUE(panel.ledLit(PageKind));
    EXPECT_TRUE(panel.ledLit(CommonKey));
    EXPECT_EQ(panel.led(MixKey), 0);
}

// Knob keys toggle their field, with the modifier they reset it; a field
// with a bit mask switches its bits only; an insertion field switches the
// part's insertion effect.
TEST(RemoteSurface, KnobKeysToggleAndReset)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    VirtualPanel &panel = rig.panel;
    panel.tap(PageKind); // part 1's mix page: 8 fields, knob keys 18-25
    EXPECT_EQ(fields(panel.lowerLine()), "100|C|40|0|Off|Off|Poly|0");

    panel.tap(KnobKey1 + 6);
    EXPECT_EQ(rig.part(0, kMode), 0);
    EXPECT_EQ(field(panel.lowerLine(), 6), "Mono");
    panel.press(Modifier);
    panel.tap(KnobKey1 + 6);
    panel.release(Modifier);
    EXPECT_EQ(rig.part(0, kMode), 1);
    EXPECT_EQ(field(panel.lowerLine(), 6), "Poly");

    // Bit 02 of the receive switches: the other bits stay as they are.
    EXPECT_EQ(rig.part(0, kReceiveSw1), 0x7D);
    panel.tap(KnobKey1 + 5);
    EXPECT_EQ(rig.part(0, kReceiveSw1), 0x7F);
    EXPECT_EQ(field(panel.lowerLine(), 5), "On");
    panel.turnEncoder(5, 1);
    EXPECT_EQ(rig.part(0, kReceiveSw1), 0x7F);
    panel.turnEncoder(5, -4);
    EXPECT_EQ(rig.part(0, kReceiveSw1), 0x7D);
    EXPECT_EQ(field(panel.lowerLine(), 5), "Off");

    panel.tap(KnobKey1 + 4);
    EXPECT_TRUE(rig.multi()->IsInsertStatus(0));
    EXPECT_EQ(field(panel.lowerLine(), 4), "On");
    // A knob key without a toggle field does nothing.
    rig.instrument.clear();
    panel.tap(KnobKey1);
    EXPECT_TRUE(rig.instrument.messages().isEmpty());
}

// Status keys mute a part (solo in solo mode); with the modifier held the
// first one picks its part's state and every part takes it, a further one
// toggles its part first.
TEST(RemoteSurface, StatusKeysMuteAndCopyToAllParts)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    VirtualPanel &panel = rig.panel;
    const auto muted = [&] {
        QString out;
        for (int p = 0; p < 16; ++p)
            out += rig.multi()->IsMuteStatus(p) ? QLatin1Char('m') : QLatin1Char('-');
        return out;
    };

    panel.tap(StatusPart1 + 3);
    EXPECT_EQ(muted(), "---m------------");
    EXPECT_EQ(panel.led(StatusPart1 + 3), 0);

    panel.press(Modifier);
    panel.tap(StatusPart1 + 5); // part 6 plays: every part plays
    EXPECT_EQ(muted(), "----------------");
    panel.tap(StatusPart1 + 3); // part 4 toggles to muted: every part is muted
    panel.release(Modifier);
    EXPECT_EQ(muted(), "mmmmmmmmmmmmmmmm");
    for (int key = StatusPart1; key < StatusPart1 + 8; ++key)
        EXPECT_EQ(panel.led(key), 0) << key;

    // Solo mode: the status LEDs show the solo states.
    panel.tap(SoloMode);
    EXPECT_TRUE(panel.ledLit(SoloMode));
    panel.tap(StatusPart1 + 2);
    EXPECT_TRUE(rig.multi()->IsSoloStatus(2));
    EXPECT_TRUE(panel.ledLit(StatusPart1 + 2));
    EXPECT_EQ(panel.led(StatusPart1 + 1), 0);
}

// Selection fields step through their categories: out of a category the
// value lands on the edge of the next one, and stays at either end.
TEST(RemoteSurface, SelectionFieldsStepByCategory)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.panel.tap(CommonKey); // the arpeggio page; encoder 5 steps the low note limit by octaves of 12
    ASSERT_EQ(field(rig.panel.upperLine(), 5), "NoteLo");
    struct Case
    {
        int from;
        int steps;
        int to;
    };
    const Case cases[] = {{10, 4, 12}, {12, -1, 11}, {5, 1, 6}, {127, 1, 127}, {0, -1, 0}, {100, -15, 95}};
    for (const Case &c : cases) {
        rig.set(0x36, 25, 0, c.from);
        rig.panel.turnEncoder(4, c.steps);
        EXPECT_EQ(rig.value(0x36, 25, 0), c.to) << c.from << " " << c.steps;
    }
}

// The voice field steps a part's program across the banks of the bank
// table; the bank field steps the bank and starts at its first voice.
TEST(RemoteSurface, VoiceAndBankFieldsFollowTheBankTable)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    rig.panel.tap(PageKind);
    rig.panel.tap(PageRight); // part 1's voice page
    ASSERT_EQ(field(rig.panel.upperLine(), 0), "Voice");
    const auto voice = [&] { return QString::asprintf("%d/%d/%d", rig.part(0, 0), rig.part(0, 1), rig.part(0, 2)); };
    rig.setPart(0, 0, 63);
    rig.setPart(0, 1, 8); // the first user bank
    rig.setPart(0, 2, 127);

    // The first voice of the second user bank carries a setting the part
    // takes over when the voice is chosen (the voice copy rules).
    rig.api()->MAPI_lock(true);
    QByteArray source = QByteArray::fromHex("410020");
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    ASSERT_TRUE(rig.service->root()->voiceMap()->GetVceMem()->GetData(
        1, 0, reinterpret_cast<uchar *>(source.data()), position, byteSize, blockSize, true, 3));
    *position = 0x2A;
    rig.api()->MAPI_lock(false);

    rig.panel.turnEncoder(0, 1);
    EXPECT_EQ(voice(), "63/9/0"); // past the last voice: the next bank's first
    EXPECT_EQ(rig.part(0, 0x1A), 0x2A);
    rig.panel.turnEncoder(0, -1);
    EXPECT_EQ(voice(), "63/8/127");
    rig.panel.turnEncoder(0, 4);
    EXPECT_EQ(voice(), "63/9/0");

    rig.panel.turnEncoder(1, -15);
    EXPECT_EQ(voice(), "63/0/0"); // clamped at the first bank of the table
    rig.panel.press(Modifier);
    rig.panel.turnEncoder(1, 15);
    rig.panel.release(Modifier);
    EXPECT_EQ(voice(), "63/66/0"); // and at its last
}

// With the host sharing the panel the surface waits for the editor's mode
// key; the panel's own mode keys take it back. Without that flag the same
// keys leave it on.
TEST(RemoteSurface, AHostSharedPanelWaitsForTheModeKey)
{
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "host-shared" : "editor's own");
        Rig rig;
        ASSERT_TRUE(rig.ok());
        rig.api()->MAPI_lock(true);
        rig.multi()->SetRemoteFlags(shared, false);
        rig.surface()->InitSet(rig.multi(), 1, dataDir(rig.folder));
        rig.api()->MAPI_lock(false);
        EXPECT_EQ(rig.surface()->isActive(), !shared);
        if (shared) {
            rig.panel.clearReceived();
            rig.panel.moveFader(0, 1023);
            rig.surface()->Refresh(15);
            EXPECT_EQ(rig.part(0, kVolume), 100);
            EXPECT_TRUE(rig.panel.received().isEmpty());

            rig.panel.tap(EditorMode);
            EXPECT_TRUE(rig.surface()->isActive());
            EXPECT_TRUE(rig.panel.ledLit(EditorMode));
            EXPECT_EQ(rig.panel.motorFader(0), 100 * 1023 / 127);
            EXPECT_EQ(field(rig.panel.upperLine(), 0), "Part 1");
        }
        rig.panel.tap(PanelMode);
        EXPECT_EQ(rig.surface()->isActive(), !shared);
        EXPECT_EQ(rig.panel.ledLit(EditorMode), !shared);
    }
}

// The surface lets go of the panel when it goes (LED of the editor's mode
// key off), unless a refresh already handed the panel back: then it says
// nothing more.
TEST(RemoteSurface, TeardownLetsGoOfThePanelOnce)
{
    for (bool handedBack : {false, true}) {
        SCOPED_TRACE(handedBack ? "handed back" : "in use");
        Rig rig;
        ASSERT_TRUE(rig.ok());
        if (handedBack) {
            rig.api()->MAPI_lock(true);
            rig.multi()->SetRemoteFlags(true, false);
            rig.surface()->Refresh(32);
            rig.api()->MAPI_lock(false);
            EXPECT_FALSE(rig.surface()->isActive());
            EXPECT_EQ(rig.panel.led(EditorMode), 0);
        }
        rig.panel.clearReceived();
        rig.releaseService();
        EXPECT_EQ(rig.panel.received().size(), handedBack ? 0 : 1);
        if (!handedBack) {
            EXPECT_EQ(hex(rig.panel.received().value(0)), "90 41 00");
        }
    }
}

// Panel input arrives on the MIDI thread while the GUI thread refreshes,
// ticks and echoes editor edits: the surface serialises them through the
// memory lock (ThreadSanitizer runs this too).
TEST(RemoteSurface, PanelInputAndTheGuiSideDoNotInterleave)
{
    Rig rig;
    ASSERT_TRUE(rig.ok());
    constexpr int kRounds = 150;
    std::thread midi([&] {
        for (int i = 0; i < kRounds; ++i) {
            rig.panel.moveFader(i % 9, (i * 37) % 1024);
            rig.panel.turnEncoder(i % 8, i % 2 ? 1 : -1);
            rig.panel.tap(i % 3 ? BankUp : BankDown);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        rig.surface()->Refresh(i % 5 ? 1 : 15);
        rig.surface()->TimerTick();
        rig.setPart(i % 16, kPan, i % 128);
    }
    midi.join();
    EXPECT_EQ(rig.panel.unknownMessages(), 0);
    EXPECT_TRUE(rig.surface()->isActive());
}

// A map built on a host thread: the surface's warning boxes and its timer
// belong to the GUI thread, and the map may go on the thread that made it.
TEST(RemoteSurface, BoxesAndTimerBelongToTheGuiThread)
{
    SurfaceMessages messages;
    const int interval = CRemoteCtrlMng::setTimerInterval(10);
    const auto restoreInterval = qScopeGuard([interval] { CRemoteCtrlMng::setTimerInterval(interval); });
    for (bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "broken template" : "reference template");
        DataFolder folder;
        ASSERT_TRUE(folder.ok());
        if (broken) {
            ASSERT_TRUE(edit(templateFile(folder), "[KeyIDList]\r\nSize=61", "[KeyIDList]\r\nSize=60"));
        }
        messages.clear();
        std::unique_ptr<CPrmCtrl> map;
        std::thread([&] {
            map = std::make_unique<CPrmCtrl>();
            CRemoteCtrlMng::attach(*map);
            map->CreatePrmCtrl(0);
        }).join();
        ServiceFixture::settle(20);
        EXPECT_EQ(messages.messages().size(), broken ? 3 : 0);
        EXPECT_TRUE(messages.onGuiThread());
        if (!broken) {
            // A fader move shows the faders; the timer's ticks bring the page back.
            RecordingPort panel;
            map->SetMIDI(&panel, 1);
            unsigned char *changed = nullptr;
            CRemoteCtrlMng::of(map.get())->SetReceiveMsg(0xE0, 0x00, 0x40, true, &changed);
            const auto pageBack = [&] {
                const QList<QByteArray> sent = panel.messages();
                return sent.size() >= 2 && sent.last().size() == 63 && sent.last().at(6) == 0x40
                    && sent.at(sent.size() - 2).mid(7, 6) == "Part 1";
            };
            EXPECT_TRUE(ServiceFixture::processEventsUntil(pageBack));
            map->SetMIDI(nullptr, 1);
        }
        std::thread([&] { map.reset(); }).join();
        ServiceFixture::settle(20);
    }
}

#include "test_RemoteSurface.moc"
