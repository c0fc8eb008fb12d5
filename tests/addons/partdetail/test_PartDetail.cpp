// The part detail pages and their add-on on the real service and the
// reference data: the records, the window of a part, what an edit sends, the
// bank and voice displays, controls that hide with their captions as the
// voice changes, tabs, remote focus and the voice list.
#include "addons/commondetail/DetailPageFixture.h"

#include "addons/partdetail/PartDetailAddOn.h"
#include "addons/partdetail/PartDetailIEditorExtensions.h"

#include "console/service/ReferenceData.h"
#include "interfaces/AddOnIdentifiers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QFile>
#include <QScrollArea>
#include <QStackedWidget>

namespace {

// 55 is 0x37, the first byte of the parameter change checked in the edit test.
constexpr short kPart = 55; // element of the parts
constexpr short kDryLevel = 21;
// The part's "Program Number" parameter (0x37, 0x02 in the map edited below), which selects its
// voice.
constexpr short kProgram = 2;

class PartDetailTest : public DetailPageTest
{
protected:
    // The windows are destroyed before the base teardown runs.
    void TearDown() override
    {
        m_windows.clear();
        DetailPageTest::TearDown();
    }

    // The window of editor id n as the component opens it: created with the
    // record's sub id (the id itself when the record has none), then bound.
    PartDetailIEditorExtensions *open(int editorId, IClientServices *cs = nullptr)
    {
        // The add-on is created on the first call only, with that call's client services; a later
        // call's cs has no effect.
        if (!m_addOn) {
            m_addOn.reset(new PartDetailAddOn);
            m_addOn->GP_initialize(api, cs);
        }
        TGP_Information *record = m_addOn->GP_inforamtion(editorId, nullptr);
        // Editor 20's record has subId 4, so window 4 is created. Editor 1's subId is 0, so window
        // 1 is created.
        const int subId = record && record->subId > 0 ? record->subId : editorId;
        m_addOn->GP_releaseInformation(record);
        QWidget *window = m_addOn->GP_create(subId, nullptr);
        // m_windows owns every window opened, until TearDown.
        m_windows.emplace_back(window);
        auto *page = dynamic_cast<PartDetailIEditorExtensions *>(m_addOn->GP_extension(window, nullptr));
        // Stays null when GP_extension does not recognise the window; callers assert on it.
        if (page)
            page->EX_postInitialize(api);
        deliver();
        // Whatever opening delivered is discarded, so the tests count only what their own actions
        // send.
        port.clear();
        return page;
    }

    std::unique_ptr<PartDetailAddOn, AddOnReleaser<PartDetailAddOn>> m_addOn;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

TEST_F(PartDetailTest, RecordsOfTheThirtyTwoEditors)
{
    m_addOn.reset(new PartDetailAddOn);
    KRESULT status = KResult::Ok;
    EXPECT_EQ(m_addOn->GP_editorCount(&status), 32);
    // 0, 33 and -1 lie outside 1..32: each gives null and sets status to Fail.
    for (int bad : {0, 33, -1}) {
        status = KResult::Ok;
        EXPECT_EQ(m_addOn->GP_inforamtion(bad, &status), nullptr);
        EXPECT_EQ(status, KResult::Fail);
    }
    struct Case
    {
        int id;
        const char *title;
        const char *menuPath; // null: none
        int group, position, flags2, subId;
    };
    // Ids 1–16 are menu items at position id + 3 (1 → 4, 16 → 19) in group 100. Ids 17–32 have no
    // menu path, flags2 0x03 and subId id − 16 (20 → 4).
    const Case cases[] = {
        {1, "Part Detail 1", "&Windows[/]Part Detail [/]Part 1", 100, 4, 0x01, 0},
        {16, "Part Detail 16", "&Windows[/]Part Detail [/]Part 16", 100, 19, 0x01, 0},
        {17, "Part Detail 1", nullptr, 0, 0, 0x03, 1},
        {20, "Part Detail 4", nullptr, 0, 0, 0x03, 4},
        {32, "Part Detail 16", nullptr, 0, 0, 0x03, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        TGP_Information *r = m_addOn->GP_inforamtion(c.id, &status);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(status, KResult::Ok);
        EXPECT_EQ(r->addOnId, AddOnIds::quuid(AddOnIds::PartDetailAddOn));
        ASSERT_NE(r->title, nullptr);
        EXPECT_EQ(*r->title, QString::fromLatin1(c.title));
        if (c.menuPath) {
            ASSERT_NE(r->menuPath, nullptr);
            EXPECT_EQ(*r->menuPath, QString::fromLatin1(c.menuPath));
        } else {
            EXPECT_EQ(r->menuPath, nullptr);
        }
        EXPECT_TRUE(!r->accelerator || r->accelerator->isEmpty());
        EXPECT_EQ(r->menuGroup, c.group);
        EXPECT_EQ(r->itemPosition, c.position);
        EXPECT_EQ(r->flags, 0x01);
        EXPECT_EQ(r->flags2, c.flags2);
        EXPECT_EQ(r->subId, c.subId);
        EXPECT_EQ(m_addOn->GP_releaseInformation(r), KResult::Ok);
    }
}

TEST_F(PartDetailTest, EditorTwentyEditsPartFourAndAnEditSendsOneParameterChange)
{
    PartDetailIEditorExtensions *page = open(20);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(m_windows.back()->windowTitle(), QStringLiteral("Part Detail 4"));
    EXPECT_EQ(m_windows.back()->size(), QSize(618, 265));
    // The layer number is zero based: part 4 is layer 3, shown as "4".
    EXPECT_EQ(page->layerNumber(), 3);
    EXPECT_EQ(page->PartNumber->text(), QStringLiteral("4"));
    // Opening neither marks the document modified nor sends anything.
    EXPECT_FALSE(m_service->service()->documentModified());
    EXPECT_TRUE(port.messages().isEmpty());

    const auto knobs = boundTo<CDial_KELVA>(page, kPart, kDryLevel);
    ASSERT_EQ(knobs.size(), 1);
    EXPECT_EQ(knobs[0]->m_address.channel, 3);
    const int before = api->MAPI_getIndParam(kPart, kDryLevel, 3, false, nullptr);
    // Lowers the knob by one step, so the value goes from before to before − 1.
    knobs[0]->subtractLine();
    deliver();
    ASSERT_EQ(port.messages().size(), 1);
    // Bytes 4..7 of the message are 0x37 (kPart 55), 03 (channel), 0x15 (kDryLevel 21) and the new
    // value.
    EXPECT_EQ(port.messages().first().mid(4, 4),
              QByteArray::fromHex("370315").append(char(before - 1)));
    EXPECT_EQ(api->MAPI_getIndParam(kPart, kDryLevel, 3, false, nullptr), before - 1);
    // The text slider above it follows without writing.
    const auto sliders = boundTo<CTextSlider_KELVA>(page, kPart, kDryLevel);
    ASSERT_EQ(sliders.size(), 1);
    EXPECT_EQ(sliders[0]->value(), before - 1);
    EXPECT_EQ(port.messages().size(), 1);
}

TEST_F(PartDetailTest, PartSixteenUsesChannelFifteenAndLayersOutsideTheRangeAreIgnored)
{
    PartDetailIEditorExtensions *page = open(16);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PartNumber->text(), QStringLiteral("16"));
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w); proxy && proxy->memAPIReady()) {
            EXPECT_EQ(proxy->m_address.channel, 15) << proxy->namedAddress().toStdString();
        }
    }
    // 16 and -1 fall outside 0..15; each is ignored and leaves layer 15.
    page->setLayerNumber(16);
    page->setLayerNumber(-1);
    EXPECT_EQ(page->layerNumber(), 15);
    EXPECT_EQ(page->PartNumber->text(), QStringLiteral("16"));
    // Moved to part 2, every control follows.
    page->setLayerNumber(1);
    EXPECT_EQ(page->PartNumber->text(), QStringLiteral("2"));
    EXPECT_EQ(boundTo<CDial_KELVA>(page, kPart, kDryLevel).first()->m_address.channel, 1);
    EXPECT_TRUE(port.messages().isEmpty());
}

TEST_F(PartDetailTest, BankAndVoiceDisplaysShowThePartsVoiceAndOpenItsVoiceList)
{
    PartDetailIEditorExtensions *page = open(5, &services);
    ASSERT_NE(page, nullptr);
    // Frames[0] holds exactly two hotspot labels: the bank display first, then the voice display.
    const auto displays = page->Frames[0]->findChildren<CHotspotLabel_KELVA *>();
    ASSERT_EQ(displays.size(), 2);
    QString bank, voice;
    // The expected texts come from the service's own display lookup for part 5's current bank and
    // program values.
    api->MAPI_getDisplayStringForValue(4, 5, &bank, nullptr, api->MAPI_getIndParam(kPart, 1, 4, false, nullptr), 0,
                                       kPart, 1);
    api->MAPI_getDisplayStringForValue(4, 6, &voice, nullptr, api->MAPI_getIndParam(kPart, kProgram, 4, false, nullptr),
                                       0, kPart, kProgram);
    EXPECT_FALSE(voice.isEmpty());
    EXPECT_EQ(displays[0]->text(), bank);
    EXPECT_EQ(displays[1]->text(), voice);

    // Another voice: the name follows.
    const int program = api->MAPI_getIndParam(kPart, kProgram, 4, false, nullptr);
    // The program value is changed through the service; deliver() lets the change reach the voice
    // display.
    ASSERT_EQ(api->MAPI_setIndParam(kPart, kProgram, 4, program + 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    deliver();
    api->MAPI_getDisplayStringForValue(4, 6, &voice, nullptr, program + 1, 0, kPart, kProgram);
    EXPECT_EQ(displays[1]->text(), voice);

    // Both displays open the dialogs add-on's editor 21, which is 17 + channel 4.
    for (CHotspotLabel_KELVA *display : displays)
        emit display->hotspotClicked();
    ASSERT_EQ(services.opened.size(), 2);
    for (const auto &opened : services.opened) {
        EXPECT_EQ(opened.first, AddOnIds::quuid(AddOnIds::DialogsAddOn));
        EXPECT_EQ(opened.second, 17 + 4);
    }
}

TEST_F(PartDetailTest, WithoutClientServicesNothingOpensAndFocusStays)
{
    // No client services are passed, and this open creates the add-on, so it stays without them.
    PartDetailIEditorExtensions *page = open(2);
    ASSERT_NE(page, nullptr);
    emit page->Frames[0]->findChild<CHotspotLabel_KELVA *>()->hotspotClicked();
    EXPECT_TRUE(services.opened.isEmpty());
    QWidget *knob = boundTo<CDial_KELVA>(page, kPart, kDryLevel).first();
    // Channel 1 is editor 2's part, yet without client services the focus does not move to the
    // knob.
    page->remoteFocusChanged(kPart, 1, kDryLevel);
    EXPECT_NE(page->focusWidget(), knob);
}

TEST_F(PartDetailTest, RemoteFocusOfThePagesPartLandsOnTheKnob)
{
    // The first open creates the add-on with &services; both pages share it.
    PartDetailIEditorExtensions *four = open(4, &services);
    PartDetailIEditorExtensions *five = open(5, &services);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(five, nullptr);
    QWidget *knob = boundTo<CDial_KELVA>(four, kPart, kDryLevel).first();
    EXPECT_EQ(four->findWidget(kPart, 3, kDryLevel), knob);
    // Page five edits channel 4, so it has no control at channel 3.
    EXPECT_EQ(five->findWidget(kPart, 3, kDryLevel), nullptr);

    // The window is shown and made active so that focus can land in it.
    m_windows[0]->show();
    QApplication::setActiveWindow(m_windows[0].get());
    four->remoteFocusChanged(kPart, 3, kDryLevel);
    EXPECT_EQ(four->focusWidget(), knob);
    five->remoteFocusChanged(kPart, 3, kDryLevel);
    EXPECT_EQ(five->focusWidget(), nullptr);
}

TEST_F(PartDetailTest, WindowRequestsSelectTheirTab)
{
    PartDetailIEditorExtensions *page = open(1, &services);
    ASSERT_NE(page, nullptr);
    struct Case
    {
        int tab, raised;
    };
    // 9 and -1 are out of range: the raised page stays as it was (6, then 0), and no tab button is
    // checked, since none matches i == tab.
    const Case cases[] = {{6, 6}, {9, 6}, {0, 0}, {-1, 0}, {3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        page->guiWindowChanged(0, c.tab, 0);
        EXPECT_EQ(page->TabPages->currentIndex(), c.raised);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(page->Tabs[i]->isChecked(), i == c.tab) << i;
    }
    // Clicking a tab button raises its page.
    page->Tabs[5]->click();
    EXPECT_EQ(page->TabPages->currentIndex(), 5);
}

TEST_F(PartDetailTest, ExtensionOfOtherWidgetsAndModule)
{
    PartDetailIEditorExtensions *page = open(1);
    ASSERT_NE(page, nullptr);
    IGenericEditorPluginInterface *module = nullptr;
    EXPECT_EQ(page->EX_module(&module), KResult::Ok);
    EXPECT_EQ(module, m_addOn.get());
    // A null out-pointer is refused with Fail.
    EXPECT_EQ(page->EX_module(nullptr), KResult::Fail);
    QWidget plain;
    EXPECT_EQ(m_addOn->GP_extension(&plain, nullptr), nullptr);
    QScrollArea empty;
    // Neither a plain widget nor an empty scroll area holds a page, so both give no extension.
    EXPECT_EQ(m_addOn->GP_extension(&empty, nullptr), nullptr);
    // Every opening builds a window of its own.
    open(1);
    EXPECT_NE(m_windows[0].get(), m_windows[1].get());
}

// The reference data names no part parameter as hidden for any voice; this
// copy links program 1 to a hidden "Dry Level" and program 0 to a shown one.
class PartDetailHidingTest : public PartDetailTest
{
protected:
    // Rewrites the copied map text. Program Number's link field goes from -1 to 5, and one entry
    // is added to each list, each size rising to match (two for Init data). The appended
    // MapPartPrg pairs program values 00 and 01 with Init data entries 11 (InitDryShown) and 12
    // (InitDryHidden).
    void editData() override
    {
        const QString map = mapFile();
        // Each replacement is asserted, so a mismatch with the reference text stops the test
        // before the edited map is used.
        ASSERT_TRUE(ReferenceData::replaceIn(map, "2=370002,0,2,1,00,7F,00,0,3,-1,Program Number",
                                             "2=370002,0,2,1,00,7F,00,0,3,5,Program Number"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "[InitLinkList]\r\nsize=5", "[InitLinkList]\r\nsize=6"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "\r\n4=4,4\r\n", "\r\n4=4,4\r\n5=5,5\r\n"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "[Init adrs]\r\nsize=5", "[Init adrs]\r\nsize=6"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "4=LinkMefParams\r\n", "4=LinkMefParams\r\n5=LinkPartDry\r\n"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "[Init data]\r\nsize=11", "[Init data]\r\nsize=13"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "10=InitInsComp\r\n",
                                             "10=InitInsComp\r\n11=InitDryShown\r\n12=InitDryHidden\r\n"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "[InitDataMapList]\r\nsize=5", "[InitDataMapList]\r\nsize=6"));
        ASSERT_TRUE(ReferenceData::replaceIn(map, "4=MapMefType\r\n", "4=MapMefType\r\n5=MapPartPrg\r\n"));
        QFile f(map);
        // Append mode puts the new sections after everything already in the file.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\r\n[LinkPartDry]\r\nsize=1\r\n0=0,370015,000F00\r\n"
                "\r\n[InitDryShown]\r\nprmSize=1,0\r\nsize=1\r\n0=1,00,7F,FF,0,103,Dry Level\r\n"
                "\r\n[InitDryHidden]\r\nprmSize=1,0\r\nsize=1\r\n0=1,00,7F,FF,0,65535,Dry Level\r\n"
                "\r\n[MapPartPrg]\r\nsize=2\r\n0=00,11\r\n1=01,12\r\n");
    }
};

TEST_F(PartDetailHidingTest, AKnobPairHidesWithItsCaptionAsTheVoiceChanges)
{
    // Opened on a voice that hides it.
    ASSERT_EQ(api->MAPI_setIndParam(kPart, kProgram, 3, 1, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    PartDetailIEditorExtensions *page = open(4);
    ASSERT_NE(page, nullptr);
    CTextSlider_KELVA *slider = boundTo<CTextSlider_KELVA>(page, kPart, kDryLevel).value(0);
    CDial_KELVA *knob = boundTo<CDial_KELVA>(page, kPart, kDryLevel).value(0);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(knob, nullptr);
    // captionAfter finds the label that follows the knob; it must hide and show along with the
    // knob.
    QLabel *caption = captionAfter(knob);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Dry Level"));
    EXPECT_TRUE(knob->isHidden());
    EXPECT_TRUE(slider->isHidden());
    EXPECT_TRUE(caption->isHidden());
    // The neighbours' captions stay whatever happens.
    QLabel *panCaption = captionAfter(boundTo<COnOffButton_KELVA>(page, kPart, 36).value(0));
    ASSERT_NE(panCaption, nullptr);

    struct Step
    {
        short part;
        int program;
        bool shown;
    };
    // Program 2 has no entry in MapPartPrg, so it keeps the previous state (hidden). Part index 4
    // is part 5, which this channel 3 page ignores.
    const Step steps[] = {
        {3, 0, true},  // this part's voice: shown
        {3, 1, false}, // hidden again
        {3, 2, false}, // a voice the link does not name leaves it so
        {3, 0, true},  // shown again
        {4, 1, true},  // another part's voice changes nothing here
        {3, 1, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "part " << s.part + 1 << " program " << s.program);
        ASSERT_EQ(api->MAPI_setIndParam(kPart, kProgram, s.part, s.program, 0xFFFFFFFFu, IMemAPI::PostMarkDirty),
                  KResult::Ok);
        // The visibility follows only once the change has been delivered.
        deliver();
        EXPECT_EQ(!slider->isHidden(), s.shown);
        EXPECT_EQ(!knob->isHidden(), s.shown);
        EXPECT_EQ(!caption->isHidden(), s.shown);
        EXPECT_FALSE(panCaption->isHidden());
    }
}

} // namespace
