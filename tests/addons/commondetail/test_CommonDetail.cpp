// The common detail page and its add-on on the real service and the
// reference data: what the page binds, what an edit sends, the effect type
// selectors and parameter names, the arpeggio type display, tabs, remote
// focus, the arpeggio list, and the add-on's records and window.
#include "DetailPageFixture.h"

#include "addons/commondetail/CommonDetailAddOn.h"
#include "addons/commondetail/CommonDetailIEditorExtensions.h"
#include "addons/commondetail/CommonDetailPageTable.h"
#include "addons/partdetail/PartDetailPageTable.h"

#include "interfaces/AddOnIdentifiers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QScrollArea>
#include <QStackedWidget>

namespace {

// The reverb's effect block is read and written on this channel throughout, both for its type
// (parameter 0) and for the knobs found by their reverb addresses.
constexpr short kEffects = 54; // element of the common effect blocks
constexpr short kRevChannel = 1;

class CommonDetailTest : public DetailPageTest
{
protected:
    // The page goes first, while the service and port it was bound to still exist; the base class
    // then dissociates the port and resets the service.
    void TearDown() override
    {
        page.reset();
        DetailPageTest::TearDown();
    }

    // Each call replaces any earlier page, destroying it. The memory's values are delivered and
    // the port is cleared, so a test sees only the messages caused after binding. A null cs gives
    // a page without client services.
    CommonDetailIEditorExtensions *bindPage(IClientServices *cs = nullptr)
    {
        page = std::make_unique<CommonDetailIEditorExtensions>(nullptr, nullptr, nullptr, Qt::WindowFlags(),
                                                               QString(), cs);
        EXPECT_EQ(page->EX_postInitialize(api), KResult::Ok);
        deliver();
        port.clear();
        return page.get();
    }

    // The caption named after a parameter of a common page frame.
    QLabel *namedCaption(int frame, const QString &address) const
    {
        // Captions carry the address as their object name; only direct children are searched, so a
        // label nested deeper in the frame is not taken.
        return page->Frames[frame]->findChild<QLabel *>(address, Qt::FindDirectChildrenOnly);
    }

    // The knob pair whose caption is named after address.
    std::pair<CTextSlider_KELVA *, CDial_KELVA *> pairOf(int frame, const QString &address) const
    {
        // Relies on creation order: a pair is made as text slider, then dial, then its caption.
        // Children come back in that order.
        const QObjectList c = page->Frames[frame]->children();
        const qsizetype at = c.indexOf(namedCaption(frame, address));
        // A missing caption gives index -1 and is refused here along with positions too early to
        // have a pair; a sibling of another type comes back as null from qobject_cast, which the
        // caller checks.
        if (at < 2)
            return {nullptr, nullptr};
        return {qobject_cast<CTextSlider_KELVA *>(c.at(at - 2)), qobject_cast<CDial_KELVA *>(c.at(at - 1))};
    }

    // The first selector found in the frame: frame 1 gives the reverb type, frame 4 the master
    // effect type in these tests.
    CPopup_KELVA *popupOn(int frame) const { return page->Frames[frame]->findChild<CPopup_KELVA *>(); }

    std::unique_ptr<CommonDetailIEditorExtensions> page;
};

TEST_F(CommonDetailTest, EveryNamedAddressOfBothPagesResolvesInTheReferenceData)
{
    QStringList addresses;
    // Cells without a named address are skipped; the notifiers' addresses below are added by hand.
    for (const auto &row : CommonDetailPageTable)
        for (const DetailPageCell &cell : row)
            if (cell.namedAddress)
                addresses.append(QString::fromLatin1(cell.namedAddress));
    for (const auto &row : PartDetailPageTable)
        for (const DetailPageCell &cell : row)
            if (cell.namedAddress)
                addresses.append(QString::fromLatin1(cell.namedAddress));
    // And the notifiers' addresses.
    addresses << QStringLiteral("FCkCommonEQ/kEQShape1") << QStringLiteral("FEkEditorSwitches/kPartArpeggioSw")
              << QStringLiteral("FEkMixPart/kPartPrgNo") << QStringLiteral("FEkMixPart/kPartBankSelLSB")
              << QStringLiteral("FEkMixPart/kPartBankSelMSB");
    // A floor on the count, so that empty tables cannot pass by checking nothing.
    EXPECT_GT(addresses.size(), 150);
    for (const QString &address : std::as_const(addresses)) {
        SCOPED_TRACE(address.toStdString());
        IMemAPI::TCompleteAddress parsed;
        EXPECT_EQ(api->MAPI_parse(parsed, &address), KResult::Ok);
        // Only the first parsed address is probed; a parse giving none stops the test, since there
        // is nothing to index.
        ASSERT_GT(parsed.count, 0);
        const auto &a = parsed.addresses[0];
        // A negative channel in the parsed address is probed as channel 0.
        const short channel = a.channel < 0 ? 0 : a.channel;
        KRESULT error = KResult::Fail;
        // The maximum itself is not checked; the error it reports shows whether element and
        // parameter exist.
        api->MAPI_getIndParamMax(a.element, a.param, channel, &error);
        EXPECT_EQ(error, KResult::Ok);
        // The parsed address array belongs to the caller and is freed with delete[].
        delete[] parsed.addresses;
    }
}

TEST_F(CommonDetailTest, BindingWritesNothingAndEveryControlIsBound)
{
    bindPage();
    EXPECT_TRUE(port.messages().isEmpty());
    // Binding reads values into the controls without marking the document modified.
    EXPECT_FALSE(m_service->service()->documentModified());
    int bound = 0;
    for (QWidget *w : page->findChildren<QWidget *>())
        if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w); proxy && !proxy->namedAddress().isEmpty()) {
            EXPECT_TRUE(proxy->memAPIReady()) << proxy->namedAddress().toStdString();
            ++bound;
        }
    EXPECT_GT(bound, 100);
    // The remembered controls of the builder.
    ASSERT_NE(page->eqFreq1Knob(), nullptr);
    EXPECT_EQ(page->eqFreq1Knob()->namedAddress(), QStringLiteral("FCkCommonEQ/kEQFreq1"));
    ASSERT_NE(page->arpSwitch(), nullptr);
    EXPECT_EQ(page->arpSwitch()->namedAddress(), QStringLiteral("00kCommon/kCommARPSw"));
    // The multi name stays dormant.
    EXPECT_EQ(page->nameEditor(), nullptr);
    EXPECT_TRUE(page->multiName().isEmpty());
}

TEST_F(CommonDetailTest, AKnobEditSendsExactlyOneParameterChangeAndAMemoryChangeIsNotWrittenBack)
{
    bindPage();
    CDial_KELVA *knob = nullptr;
    // The last knob with this address wins if several match.
    for (CDial_KELVA *k : page->Frames[1]->findChildren<CDial_KELVA *>())
        if (k->namedAddress() == QStringLiteral("FCkCommonReverb/kRevReturn"))
            knob = k;
    ASSERT_NE(knob, nullptr);
    const short param = knob->m_address.param;
    const int before = api->MAPI_getIndParam(kEffects, param, kRevChannel, false, nullptr);
    // One step up from the value read before, so the sent and stored values must both be before +
    // 1.
    knob->addLine();
    deliver();
    ASSERT_EQ(port.messages().size(), 1);
    const QByteArray msg = port.messages().first();
    // Bytes 4 to 6 of the message must equal this fixed sequence; byte 7 carries the value.
    EXPECT_EQ(msg.mid(4, 3), QByteArray::fromHex("360122"));
    // Read as unsigned so a value above 127 does not turn negative.
    EXPECT_EQ(int(uchar(msg.at(7))), before + 1);
    EXPECT_EQ(api->MAPI_getIndParam(kEffects, param, kRevChannel, false, nullptr), before + 1);

    // A change from elsewhere moves the knob and its text, and the page
    // sends nothing of its own.
    port.clear();
    ASSERT_EQ(api->MAPI_setIndParam(kEffects, param, kRevChannel, 20, 0xFFFFFFFFu, IMemAPI::PostMarkDirty),
              KResult::Ok);
    deliver();
    // The one message counted comes from the setIndParam call itself; a write-back by the knob
    // would make it two.
    EXPECT_EQ(port.messages().size(), 1);
    EXPECT_EQ(knob->value(), 20);
}

TEST_F(CommonDetailTest, EffectTypeSelectorsListOnlyNamedValuesAndAChoiceWritesTheValueItself)
{
    bindPage();
    CPopup_KELVA *reverb = popupOn(1);
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->namedAddress(), QStringLiteral("FCkCommonReverb/kRevType"));
    const QStringList labels = reverb->labelList();
    // 16384 values, of which the named ones are listed in value order.
    ASSERT_GT(labels.size(), 100);
    ASSERT_LT(labels.size(), 200);
    EXPECT_EQ(labels.first(), QStringLiteral("No Effect"));
    int last = -1;
    // Listed values rise strictly, and each label is the service's display text for its value.
    for (int i = 0; i < labels.size(); ++i) {
        const int value = reverb->valueIndexOf(i);
        EXPECT_GT(value, last);
        last = value;
        QString text;
        api->MAPI_getDisplayStringForValue(kRevChannel, 0, &text, nullptr, value, 0, kEffects, 0);
        EXPECT_EQ(text, labels.at(i));
    }
    // The column rule on the listed entries: about 30 a column.
    EXPECT_EQ(reverb->columnsCount(), (int(labels.size()) - 1 + 29) / 30);
    // The shown choice is the memory's value.
    const int current = api->MAPI_getIndParam(kEffects, 0, kRevChannel, false, nullptr);
    EXPECT_EQ(reverb->valueIndexOf(reverb->currentSelection()), current);

    // Choosing "Hall 2" writes its value, once.
    const int hall2 = int(labels.indexOf(QStringLiteral("Hall 2")));
    ASSERT_GE(hall2, 0);
    reverb->setSelection(hall2);
    deliver();
    ASSERT_EQ(port.messages().size(), 1);
    EXPECT_EQ(api->MAPI_getIndParam(kEffects, 0, kRevChannel, false, nullptr), reverb->valueIndexOf(hall2));
    // The value stored is the listed value, not the position in the list.
    EXPECT_EQ(reverb->valueIndexOf(hall2), 129);

    // A value without a name (from a receive, say) is listed in its place
    // and shown, not the choice before it; nothing is written back.
    port.clear();
    // Value 5 has no name in the type table, so the selector shows it as the number itself.
    ASSERT_EQ(api->MAPI_setIndParam(kEffects, 0, kRevChannel, 5, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    deliver();
    EXPECT_EQ(port.messages().size(), 1);
    EXPECT_EQ(reverb->text(), QStringLiteral("5"));
    EXPECT_EQ(reverb->valueIndexOf(reverb->currentSelection()), 5);
    // The unnamed value is added to the list; it lands at position 1 because the list keeps value
    // order and "No Effect" holds value 0.
    EXPECT_EQ(reverb->labelList().size(), labels.size() + 1);
    EXPECT_EQ(reverb->labelList().at(1), QStringLiteral("5"));

    // The master effect names only a few types: one column.
    CPopup_KELVA *master = popupOn(4);
    ASSERT_NE(master, nullptr);
    // Under 31 entries the column rule gives a single column.
    EXPECT_LT(master->labelList().size(), 31);
    EXPECT_EQ(master->columnsCount(), 1);
}

// A type whose row in the type table has no name: its empty text names
// nothing, so the selector leaves it out, as the mixer's selectors do.
class CommonDetailUnnamedType : public CommonDetailTest
{
protected:
    // Runs from the base SetUp before the service is created, so the service loads the row with
    // its name removed.
    void editData() override { ASSERT_TRUE(ReferenceData::replaceIn(mapFile(), "2=0081,Hall 2", "2=0081,")); }
};

TEST_F(CommonDetailUnnamedType, AnEmptyTextIsNoNameAndIsNotListed)
{
    bindPage();
    CPopup_KELVA *reverb = popupOn(1);
    ASSERT_NE(reverb, nullptr);
    // Starts non-empty so that a call leaving the text untouched would fail the check below.
    QString text = QStringLiteral("unread");
    api->MAPI_getDisplayStringForValue(kRevChannel, 0, &text, nullptr, 129, 0, kEffects, 0);
    ASSERT_TRUE(text.isEmpty()) << "the edited row gives an empty text";
    EXPECT_FALSE(reverb->labelList().contains(QString()));
    ASSERT_NE(reverb->valueList(), nullptr);
    // The unnamed value is absent from the values as well as the labels, so the two lists stay
    // aligned.
    EXPECT_FALSE(reverb->valueList()->contains(129));
    EXPECT_TRUE(reverb->labelList().contains(QStringLiteral("Hall 1")));
}

TEST(CommonDetailColumns, ColumnRuleOfSelectors)
{
    // Entries 0 to 30 fit one column; from 31 on about 30 a column.
    const std::pair<int, int> cases[] = {{1, 1}, {31, 1}, {32, 2}, {61, 2}, {62, 3}, {129, 5}, {16384, 547}};
    // Worked numbers: 31 gives (30 + 29) / 30 = 1, 32 gives 60 / 30 = 2, and 16384 gives 16412 /
    // 30 = 547.
    for (auto [count, columns] : cases)
        EXPECT_EQ(CommonDetail::columnsFor(count), columns) << count;
}

TEST_F(CommonDetailTest, EffectParameterNamesFollowTheEffectType)
{
    bindPage();
    const QString p1 = QStringLiteral("FCkCommonReverb/kRevParam1");
    const QString p16 = QStringLiteral("FCkCommonReverb/kRevParam16");
    // Checks one parameter's caption, tooltip and knob pair against the service's name for it, and
    // returns that name. Failures are added with ADD_FAILURE because gtest's ASSERT macros need a
    // function returning void.
    auto expectParam = [&](const QString &address, bool shown) -> QString {
        SCOPED_TRACE(address.toStdString());
        QLabel *caption = namedCaption(1, address);
        auto [slider, knob] = pairOf(1, address);
        if (!caption || !slider || !knob) {
            ADD_FAILURE() << "no caption or knob pair";
            return QString();
        }
        IMemAPI::TCompleteAddress parsed;
        api->MAPI_parse(parsed, &address);
        QString name;
        // The name is queried only when the address parses to exactly one; otherwise it stays
        // empty and the caption must be empty too.
        if (parsed.count == 1)
            api->MAPI_getDisplayStringForValue(parsed.addresses[0].channel, 1, &name, nullptr, 0, 0,
                                               parsed.addresses[0].element, parsed.addresses[0].param);
        delete[] parsed.addresses;
        EXPECT_EQ(caption->text(), name);
        EXPECT_EQ(caption->toolTip(), name);
        EXPECT_EQ(!slider->isHidden(), shown);
        EXPECT_EQ(!knob->isHidden(), shown);
        return name;
    };
    // Hall 1: parameter 1 is named, 16 is not.
    ASSERT_EQ(api->MAPI_getIndParam(kEffects, 0, kRevChannel, false, nullptr), 128);
    EXPECT_EQ(expectParam(p1, true), QStringLiteral("Reverb Time"));
    expectParam(p16, false);

    // No effect: no parameter has a name, every pair is hidden; the selector
    // follows the memory and the page renames at once.
    ASSERT_EQ(api->MAPI_setIndParam(kEffects, 0, kRevChannel, 0, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
    deliver();
    EXPECT_EQ(popupOn(1)->text(), QStringLiteral("No Effect"));
    expectParam(p1, false);
    expectParam(p16, false);

    // Chosen on the page: back to a hall.
    CPopup_KELVA *reverb = popupOn(1);
    // A choice on the page, not a memory write, must rename the captions just as well.
    reverb->setSelection(int(reverb->labelList().indexOf(QStringLiteral("Hall 1"))));
    deliver();
    EXPECT_EQ(expectParam(p1, true), QStringLiteral("Reverb Time"));
    // The other effects' pages keep their own names.
    for (int i = 1; i <= 16; ++i)
        EXPECT_NE(namedCaption(2, QStringLiteral("FCkCommonChorus/kChoParam%1").arg(i)), nullptr) << i;
}

TEST_F(CommonDetailTest, ArpeggioTypeShowsPresetOrUserAndIgnoresOtherValues)
{
    bindPage();
    QString shown;
    QObject::connect(page.get(), &CommonDetail::arpTextChanged, [&](const QString &t) { shown = t; });
    auto *display = page->Frames[0]->findChild<CHotspotLabel_KELVA *>();
    ASSERT_NE(display, nullptr);
    struct Case
    {
        int value;
        // A null expectation means the display must read "Preset" above the service's name for the
        // value; "keep" means the text from the case before must remain.
        const char *expected; // null: unchanged
    };
    QString first;
    api->MAPI_getDisplayStringForValue(0, 0, &first, nullptr, 0, 0, kEffects, 20);
    // Values 0 and 1786 show presets and 8192 to 8447 show users, so 8447, which is 255 past 8192,
    // reads "User 256". Values 1787, 8448 and 8191 leave the earlier text, so the order of cases
    // matters.
    const Case cases[] = {{8192, "User\nUser 1"}, {0, nullptr}, {1786, nullptr}, {1787, "keep"},
                          {8447, "User\nUser 256"}, {8448, "keep"}, {8191, "keep"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QString before = display->text();
        // The arpeggio type is parameter 20 of the effects element on channel 0.
        ASSERT_EQ(api->MAPI_setIndParam(kEffects, 20, 0, c.value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty), KResult::Ok);
        deliver();
        if (!c.expected) {
            QString name;
            api->MAPI_getDisplayStringForValue(0, 0, &name, nullptr, c.value, 0, kEffects, 20);
            EXPECT_EQ(display->text(), QStringLiteral("Preset\n") + name);
        } else if (qstrcmp(c.expected, "keep") == 0) {
            EXPECT_EQ(display->text(), before);
        } else {
            EXPECT_EQ(display->text(), QString::fromLatin1(c.expected));
        }
    }
    // The name of value 0 is checked as not empty, so the preset comparison above is not matching
    // two empty texts.
    EXPECT_FALSE(first.isEmpty());
}

TEST_F(CommonDetailTest, ArpeggioDisplayOpensTheArpeggioListOnlyWithClientServices)
{
    bindPage(&services);
    auto *display = page->Frames[0]->findChild<CHotspotLabel_KELVA *>();
    ASSERT_NE(display, nullptr);
    emit display->hotspotClicked();
    // Each opening is recorded as the add-on's id paired with a number; a click opens the dialogs
    // add-on with 10.
    ASSERT_EQ(services.opened.size(), 1);
    EXPECT_EQ(services.opened.first().first, AddOnIds::quuid(AddOnIds::DialogsAddOn));
    EXPECT_EQ(services.opened.first().second, 10);

    // Rebinding replaces the page with one lacking client services, whose click opens nothing, so
    // the count stays at 1.
    bindPage(nullptr);
    emit page->Frames[0]->findChild<CHotspotLabel_KELVA *>()->hotspotClicked();
    EXPECT_EQ(services.opened.size(), 1);
}

TEST_F(CommonDetailTest, WindowRequestsSelectTheirTab)
{
    bindPage(&services);
    struct Case
    {
        int tab;
        int raised;
    };
    // After raising tab 6, requests for 7 and -1 leave tab 6 raised, yet no button from 0 to 6 is
    // checked for them.
    const Case cases[] = {{4, 4}, {0, 0}, {6, 6}, {7, 6}, {-1, 6}, {2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        page->guiWindowChanged(0, c.tab, 0);
        EXPECT_EQ(page->TabPages->currentIndex(), c.raised);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(page->Tabs[i]->isChecked(), i == c.tab) << i;
        EXPECT_TRUE(page->Tabs[7]->isHidden());
    }
    // A tab button click does the same.
    page->Tabs[3]->click();
    EXPECT_EQ(page->TabPages->currentIndex(), 3);
    EXPECT_TRUE(page->Tabs[3]->isChecked());
}

TEST_F(CommonDetailTest, RemoteFocusLandsOnTheKnobNotItsTextSlider)
{
    bindPage(&services);
    CDial_KELVA *knob = page->eqFreq1Knob();
    ASSERT_NE(knob, nullptr);
    const IMemAPI::TSingleAddress_KELVA a = knob->m_address;
    // The knob is found by its address, not the text slider that shares it; another channel finds
    // nothing.
    EXPECT_EQ(page->findWidget(a.element, a.channel, a.param), knob);
    EXPECT_EQ(page->findWidget(a.element, a.channel + 1, a.param), nullptr);

    page->show();
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    // Tab 3 is raised before the focus request, which must then land on the knob.
    page->selectTab(3);
    page->remoteFocusChanged(a.element, a.channel, a.param);
    EXPECT_EQ(page->focusWidget(), knob);

    // Without client services nothing moves.
    bindPage(nullptr);
    page->show();
    QApplication::setActiveWindow(page.get());
    page->remoteFocusChanged(a.element, a.channel, a.param);
    EXPECT_NE(page->focusWidget(), page->eqFreq1Knob());
}

TEST_F(CommonDetailTest, AddOnRecordsAndWindow)
{
    // The add-on is released, not deleted, when the pointer goes.
    std::unique_ptr<CommonDetailAddOn, AddOnReleaser<CommonDetailAddOn>> addOn(new CommonDetailAddOn);
    EXPECT_EQ(addOn->GP_initialize(api, &services), KResult::Ok);
    KRESULT status = KResult::Ok;
    EXPECT_EQ(addOn->GP_editorCount(&status), 1);
    // With one editor, indices are counted from 1, so 0 and 2 are refused with a null record and
    // Fail.
    for (int bad : {0, 2}) {
        status = KResult::Ok;
        EXPECT_EQ(addOn->GP_inforamtion(bad, &status), nullptr);
        EXPECT_EQ(status, KResult::Fail);
    }
    TGP_Information *record = addOn->GP_inforamtion(1, &status);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->addOnId, AddOnIds::quuid(AddOnIds::CommonDetailAddOn));
    EXPECT_EQ(*record->title, QStringLiteral("Common Detail"));
    EXPECT_EQ(*record->menuPath, QStringLiteral("&Windows[/]Common Detail"));
    EXPECT_EQ(*record->accelerator, QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_EQ(record->menuGroup, 4);
    EXPECT_EQ(record->itemPosition, 4);
    EXPECT_EQ(record->flags, 0x01);
    EXPECT_EQ(record->flags2, 0x01);
    EXPECT_EQ(record->subId, 0);
    EXPECT_EQ(record->menuId, -1);
    EXPECT_EQ(record->itemId, -1);
    // The record is handed back to the add-on that made it.
    EXPECT_EQ(addOn->GP_releaseInformation(record), KResult::Ok);

    QWidget *window = addOn->GP_create(0, &status);
    ASSERT_NE(window, nullptr);
    // The window title ends with a space.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Common Detail "));
    EXPECT_EQ(window->size(), QSize(618, 401));
    IEditorExtensions *ext = addOn->GP_extension(window, &status);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->EX_postInitialize(api), KResult::Ok);
    IGenericEditorPluginInterface *module = nullptr;
    EXPECT_EQ(ext->EX_module(&module), KResult::Ok);
    EXPECT_EQ(module, addOn.get());
    EXPECT_EQ(ext->EX_module(nullptr), KResult::Fail);
    QVariant state;
    EXPECT_EQ(ext->ppd_save(&state), KResult::Ok);
    EXPECT_FALSE(state.isValid());
    // A second opening focuses the window it has.
    EXPECT_EQ(addOn->GP_create(0, &status), nullptr);
    EXPECT_EQ(addOn->cachedWindow(), window);
    // Not a window of this add-on.
    QWidget plain;
    EXPECT_EQ(addOn->GP_extension(&plain, &status), nullptr);
    EXPECT_EQ(addOn->GP_extension(nullptr, &status), nullptr);
    QScrollArea empty;
    EXPECT_EQ(addOn->GP_extension(&empty, &status), nullptr);
    // Once its page is gone, the next opening builds a new window.
    delete dynamic_cast<CommonDetailIEditorExtensions *>(ext);
    EXPECT_EQ(addOn->cachedWindow(), nullptr);
    delete window;
    QWidget *again = addOn->GP_create(0, &status);
    ASSERT_NE(again, nullptr);
    delete again;
}

} // namespace
