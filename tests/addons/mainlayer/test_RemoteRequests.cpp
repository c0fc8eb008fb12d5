// The remote surface's window and focus requests as the part mixer routes
// them: which editor it asks for, which page the request is handed to, and
// what it drops.
#include "MixerFixture.h"

#include "interfaces/AddOnIdentifiers.h"
#include "service/ZantorQObj.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"

#include <QScrollArea>

#include <thread>

using namespace MixerFixture;

namespace {

// A page of another add-on: it answers both requests.
class OtherPage : public QWidget
{
    Q_OBJECT
public:
    // Each entry records one forwarded window request as {window, tab, previous}, so a case can
    // check both that it arrived and that it arrived exactly once.
    QList<QList<int>> windows;
    // Each entry records one forwarded focus request as {element, channel, param}.
    QList<QList<int>> focuses;

public slots:
    // A bare QWidget has neither slot; the Plain case in the window test expects nothing to reach
    // it.
    void guiWindowChanged(int window, int tab, int previous) { windows.append({window, tab, previous}); }
    void remoteFocusChanged(int element, int channel, int param) { focuses.append({element, channel, param}); }
};

// Editor identifiers that the cases compare with what the mixer asked RecordingServices to open.
const QUuid kPartDetail = AddOnIds::quuid(AddOnIds::PartDetailAddOn);
const QUuid kCommonDetail = AddOnIds::quuid(AddOnIds::CommonDetailAddOn);

class RemoteRequests : public ::testing::Test
{
protected:
    // The mixer is bound to the rig's service and shown so that focus can move inside it; `other`
    // is the window the tests report as active in the Other cases.
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok()) << rig.why();
        mixer = std::make_unique<Mixer>(rig.api(), &services);
        ASSERT_NE(mixer->page, nullptr);
        mixer->window->show();
        // QScrollArea::setWidget takes ownership, so the page is deleted along with `other` and is
        // never deleted here.
        other.setWidget(otherPage = new OtherPage);
        // Lets pending events settle before each test, so showing and binding don't leak into the
        // first case.
        drain();
    }
    // Destroys the mixer explicitly, before `other`, `services` and `rig` are destroyed.
    void TearDown() override { mixer.reset(); }

    LayerIEditorExtensions *page() const { return mixer->page; }
    // QWidget::focusWidget gives the child that last took focus in the mixer window, even while
    // that window is not the active one.
    QWidget *mixerFocus() const { return mixer->window->focusWidget(); }

    // Declared first so it is destroyed last: the mixer holds the rig's API.
    Rig rig;
    RecordingServices services;
    std::unique_ptr<Mixer> mixer;
    QScrollArea other;
    OtherPage *otherPage = nullptr;
};

TEST_F(RemoteRequests, WindowRequestsOpenTheRightEditorAndReachTheActivePage)
{
    // One request, plus the state it meets: the mixer's visibility, the window the services report
    // as active, the editors it must open, whether the other page must receive it and whether the
    // mixer page must end up with focus.
    struct Case
    {
        int window, tab, previous;
        bool mixerShown;
        enum { Other, Mixer, Plain, None } active;
        QList<RecordingServices::Opened> opened;
        bool forwarded;
        bool mixerFocused;
    };
    // A window with no request slots, used by the Plain case.
    QWidget plain;
    // The numbers follow one rule: part requests with previous 0 or 5 open window + 16 (3 gives
    // 19, 16 gives 32), while previous -1 opens the window itself (3 gives 3). Window 17 opens
    // common detail 1. Windows 18 and 0 open nothing and focus the mixer page.
    const Case cases[] = {
        // A part: the id that closes the other part windows when the surface changed windows.
        {3, 2, 0, true, Case::Other, {{kPartDetail, 19}}, true, false},
        {3, 2, -1, true, Case::Other, {{kPartDetail, 3}}, true, false},
        {16, 0, 5, true, Case::Other, {{kPartDetail, 32}}, true, false},
        {1, 0, -1, true, Case::Other, {{kPartDetail, 1}}, true, false},
        // The common page.
        {17, 4, -1, true, Case::Other, {{kCommonDetail, 1}}, true, false},
        // Anything else: the mixer takes the focus, the request still goes on.
        {18, 0, 0, true, Case::Other, {}, true, true},
        {0, 1, -1, true, Case::Other, {}, true, true},
        // A hidden mixer drops part requests entirely, not the others.
        {5, 0, -1, false, Case::Other, {}, false, false},
        {17, 1, 0, false, Case::Other, {{kCommonDetail, 1}}, true, false},
        // Nothing to hand to: the mixer itself, a window without the slot, none.
        {4, 1, -1, true, Case::Mixer, {{kPartDetail, 4}}, false, false},
        {4, 1, -1, true, Case::Plain, {{kPartDetail, 4}}, false, false},
        {4, 1, -1, true, Case::None, {{kPartDetail, 4}}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.window << "," << c.tab << "," << c.previous
                                        << (c.mixerShown ? "" : " hidden"));
        // Recorders are cleared on every pass so that each case sees only its own request.
        services.opened.clear();
        otherPage->windows.clear();
        mixer->window->setVisible(c.mixerShown);
        // The focus starts on a strip control, so a move to the page itself shows up in
        // mixerFocus.
        page()->strip(0)->ChEqHi->setFocus();
        switch (c.active) {
        case Case::Other: services.active = &other; break;
        case Case::Mixer: services.active = mixer->window; break;
        case Case::Plain: services.active = &plain; break;
        case Case::None: services.active = nullptr; break;
        }
        // Called directly rather than through the session's signal; the signal path is covered by
        // the last test.
        page()->openGuiWindow(c.window, c.tab, c.previous);
        EXPECT_EQ(services.opened, c.opened);
        if (c.forwarded) {
            ASSERT_EQ(otherPage->windows.size(), 1);
            EXPECT_EQ(otherPage->windows.first(), (QList<int>{c.window, c.tab, c.previous}));
        } else {
            EXPECT_TRUE(otherPage->windows.isEmpty());
        }
        // Only the requests that open nothing (windows 18 and 0 here) leave the page itself
        // focused.
        EXPECT_EQ(mixerFocus() == page(), c.mixerFocused);
    }
    // Handed over once each time: no connection was left behind.
    services.active = &other;
    otherPage->windows.clear();
    // The page's signal is emitted outside any request. If a forwarding connection had outlived
    // its case, otherPage would record this call.
    emit page()->guiWindowChanged(1, 1, 1);
    EXPECT_TRUE(otherPage->windows.isEmpty());
}

TEST_F(RemoteRequests, FocusRequestsFocusTheBoundControlOrReachTheActivePage)
{
    // Strip index 4 is part 5, hence channel 4 as asserted below.
    CDial_KELVA *pan5 = page()->strip(4)->ChPan;
    const IMemAPI::TSingleAddress_KELVA a = pan5->m_address;
    ASSERT_EQ(a.channel, 4);
    QWidget *start = page()->strip(0)->ChEqHi;

    struct Case
    {
        const char *what;
        bool mixerActive;
        int element, channel, param;
        QWidget *focusAfter;
        bool forwarded;
    };
    // The second case keeps pan5 focused from the first. The third uses an address no control is
    // bound to, so the focus stays on start. The fourth makes another window active, so the
    // request is forwarded and the mixer's focus is left alone.
    const Case cases[] = {
        {"strip 5's pan", true, a.element, 4, a.param, pan5, false},
        {"the same again", true, a.element, 4, a.param, pan5, false},
        {"no control of that address", true, 0x7F, 4, 0x7F, nullptr, false},
        {"another page is active", false, a.element, 4, a.param, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        otherPage->focuses.clear();
        // Skipped for "the same again", so that request arrives while pan5 already has focus.
        if (std::string(c.what) != "the same again")
            start->setFocus();
        // The cast gives both branches of the conditional the common type QWidget *.
        services.active = c.mixerActive ? static_cast<QWidget *>(mixer->window.data()) : &other;
        page()->remoteControlFocus(c.element, c.channel, c.param);
        // A null focusAfter means the focus must still be on start.
        EXPECT_EQ(mixerFocus(), c.focusAfter ? c.focusAfter : start);
        if (c.forwarded) {
            ASSERT_EQ(otherPage->focuses.size(), 1);
            EXPECT_EQ(otherPage->focuses.first(), (QList<int>{c.element, c.channel, c.param}));
        } else {
            EXPECT_TRUE(otherPage->focuses.isEmpty());
        }
    }

    // A request made off the GUI thread is ignored.
    otherPage->focuses.clear();
    start->setFocus();
    services.active = mixer->window;
    // Made from another thread, once with the mixer active and once with the other page active;
    // neither the focus nor the forwarding may change.
    std::thread([&] { page()->remoteControlFocus(a.element, 4, a.param); }).join();
    services.active = &other;
    std::thread([&] { page()->remoteControlFocus(a.element, 4, a.param); }).join();
    EXPECT_EQ(mixerFocus(), start);
    EXPECT_TRUE(otherPage->focuses.isEmpty());
}

TEST_F(RemoteRequests, WithoutClientServicesOnlyTheMixerFocusRemains)
{
    // Initialised with null client services, so the add-on has no way to open editors or ask for
    // the active window.
    auto *addOn = new LayerAddOn;
    addOn->GP_initialize(rig.api(), nullptr);
    std::unique_ptr<QWidget> window(addOn->GP_create(0, nullptr));
    auto *lonely = dynamic_cast<LayerIEditorExtensions *>(addOn->GP_extension(window.get(), nullptr));
    ASSERT_NE(lonely, nullptr);
    window->show();
    lonely->strip(1)->ChEqLow->setFocus();
    // A part request, a part detail and a voice dialog: none of them opens anything, and the focus
    // stays on ChEqLow.
    lonely->openGuiWindow(3, 0, -1);
    lonely->openPartDetail(2);
    lonely->openVoiceDialog(2);
    EXPECT_EQ(window->focusWidget(), lonely->strip(1)->ChEqLow);
    // Window 20 is neither a part nor common, so the page takes the focus itself, as window 18
    // does in the routing cases.
    lonely->openGuiWindow(20, 0, -1);
    EXPECT_EQ(window->focusWidget(), lonely);
    // A request for ChEqLow's own address still leaves the focus on the page.
    lonely->remoteControlFocus(lonely->strip(1)->ChEqLow->m_address.element, 1,
                               lonely->strip(1)->ChEqLow->m_address.param);
    EXPECT_EQ(window->focusWidget(), lonely);
    // The window is destroyed before the add-on that created it is released.
    window.reset();
    addOn->Release();
}

TEST_F(RemoteRequests, TheSessionObjectsSignalsReachTheMixerOnceEvenAfterASecondBinding)
{
    auto *session = qobject_cast<ZantorIMemAPIQObject *>(rig.api()->MAPI_qself());
    ASSERT_NE(session, nullptr);
    // A second binding to the same session; the checks below expect one delivery, not two.
    page()->EX_postInitialize(rig.api());
    services.active = &other;
    emit session->openGuiWindow(3, 2, 0);
    drain();
    // 19 is 3 + 16, the same id that the direct call opens for previous 0.
    EXPECT_EQ(services.opened, (QList<RecordingServices::Opened>{{kPartDetail, 19}}));
    EXPECT_EQ(otherPage->windows.size(), 1);

    services.active = mixer->window;
    // Strip index 9 is part 10; its reverb dial's address is requested through the session.
    const IMemAPI::TSingleAddress_KELVA a = page()->strip(9)->ChEffRev->m_address;
    emit session->remoteControlFocus(a.element, a.channel, a.param);
    drain();
    EXPECT_EQ(mixerFocus(), page()->strip(9)->ChEffRev);

    // The page's buttons ask for the editors of other add-ons by identifier.
    services.opened.clear();
    page()->strip(6)->DetailButton->click();
    page()->masterStrip()->DetailButton->click();
    emit page()->strip(11)->ChVoiceName->hotspotClicked();
    // Strip 6 opens part 7. The master strip opens common detail 1. Strip 11's voice name opens
    // dialogs editor 28, which is 17 + 11, matching the 17 + channel rule seen in the part detail
    // voice list.
    EXPECT_EQ(services.opened, (QList<RecordingServices::Opened>{
                                   {kPartDetail, 7}, {kCommonDetail, 1}, {AddOnIds::quuid(AddOnIds::DialogsAddOn), 28}}));
}

} // namespace

#include "test_RemoteRequests.moc"
