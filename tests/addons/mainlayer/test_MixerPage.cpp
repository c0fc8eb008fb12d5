// The part mixer page on the reference instrument: how it is laid out,
// what it binds, what a user's edit sends and how memory changes reach it.
#include "MixerFixture.h"

#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CPopupItem_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"

#include "addons/common/VoiceCategories.h"
#include "addons/mainlayer/MixerControls_p.h"
#include "memapi/TMemProxy_KELVA.h"
#include "service/NamedAddress.h"
#include "service/ZantorQObj.h"
#include "utilities/WidgetHelpers.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace MixerFixture;

namespace {

class MixerPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok()) << rig.why();
        mixer = std::make_unique<Mixer>(rig.api(), &services);
        ASSERT_TRUE(mixer->window);
        ASSERT_NE(mixer->page, nullptr);
        drain();
        rig.port.clear();
    }
    void TearDown() override { mixer.reset(); }

    LayerIEditorExtensions *page() const { return mixer->page; }

    Rig rig;
    RecordingServices services;
    std::unique_ptr<Mixer> mixer;
};

TEST_F(MixerPage, StripsHeadersAndNamesSitWhereThePanelDrawsThem)
{
    ASSERT_EQ(page()->size(), QSize(841, 511));
    EXPECT_EQ(mixer->window->maximumSize(), QSize(843, 513));
    for (int i = 0; i < LayerIEditorExtensions::kStrips; ++i) {
        ChannelStripEx *strip = page()->strip(i);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->geometry(), QRect(6 + 46 * i, 4, 43, 501));
        EXPECT_EQ(strip->layerNumber(), i);
        const int header = i == 0 ? 0 : ((i + 1) % 2 == 0 ? 1 : 2);
        EXPECT_EQ(strip->ChannelVoiceBackGround->getCurrentImageID(), header) << "part " << i + 1;
        EXPECT_EQ(strip->ChPartNumber->text(), QStringLiteral("Part %1").arg(i + 1));
        EXPECT_EQ(strip->ChVoiceName->parentWidget(), page());
        // The 72-pixel names lie on two staggered rows: odd parts above,
        // even parts below, each starting over its own strip.
        EXPECT_EQ(strip->ChVoiceName->geometry(), QRect(8 + 46 * i, i % 2 == 0 ? 44 : 60, 72, 11))
            << "part " << i + 1;
        EXPECT_EQ(strip->ChVoiceName->hotSpot(), QRect(0, 0, 72, 13));
        EXPECT_FALSE(strip->ChVoiceName->isHidden());
    }
    // The header pictures draw the names' bars on both rows: part 1's, the
    // even parts' and the odd parts' each have their own.
    const QImage headers = NS_Utilities::loadPixmap(QStringLiteral("zantor_ChannelHeaders.png")).toImage();
    ASSERT_EQ(headers.size(), QSize(43, 3 * 70));
    const auto header = [&headers](int image) { return headers.copy(0, 70 * image, 43, 70); };
    EXPECT_NE(header(0), header(2));
    EXPECT_NE(header(1), header(2));
    EXPECT_EQ(page()->strip(15)->ChVoiceName->pos(), QPoint(698, 60));
    EXPECT_EQ(page()->strip(14)->ChVoiceName->pos(), QPoint(652, 44));
    EXPECT_EQ(page()->masterStrip()->geometry(), QRect(744, 78, 91, 428));
    auto *dummy = page()->findChild<COnOffButton_KELVA *>(QStringLiteral("DummyButton"));
    ASSERT_NE(dummy, nullptr);
    EXPECT_TRUE(dummy->isHidden());
    EXPECT_EQ(dummy->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(dummy->memAPIReady());
    // Every image the page shows came from the add-on's collection.
    for (const char *name : {"zantor_ChannelStrip.png", "zantor_MainMixerView.png", "zantor_knob2states.png",
                             "zantor_MasterStrip.png", "zantor_OFF_ZNA.png"})
        EXPECT_FALSE(NS_Utilities::loadPixmap(QString::fromLatin1(name)).isNull()) << name;
}

TEST_F(MixerPage, EveryNamedAddressResolvesAndEachStripEditsItsOwnPart)
{
    const QList<QWidget *> widgets = page()->findChildren<QWidget *>();
    int bound = 0;
    for (QWidget *w : widgets) {
        auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w);
        if (!proxy || proxy->namedAddress().isEmpty())
            continue;
        ++bound;
        IMemAPI::TCompleteAddress parsed;
        const QString text = proxy->namedAddress();
        rig.api()->MAPI_parse(parsed, &text);
        ASSERT_GT(parsed.count, 0) << text.toStdString();
        EXPECT_TRUE(NS_NamedAddress::isResolved(parsed.addresses[0])) << text.toStdString();
        delete[] parsed.addresses;
        EXPECT_TRUE(proxy->memAPIReady()) << text.toStdString();
        EXPECT_TRUE(proxy->m_connected) << text.toStdString();
    }
    // Ten controls on each strip, nine on the master strip.
    EXPECT_EQ(bound, 16 * 10 + 9);
    EXPECT_EQ(page()->addressMap().size(), size_t(16 * 10 + 9));
    for (int i = 0; i < LayerIEditorExtensions::kStrips; ++i) {
        ChannelStripEx *strip = page()->strip(i);
        EXPECT_EQ(strip->ChannelFader->m_address.channel, i);
        EXPECT_EQ(strip->ChEqHi->m_address.channel, i);
        // The map's key puts the channel in the second byte.
        const IMemAPI::TSingleAddress_KELVA &a = strip->ChPan->m_address;
        EXPECT_EQ(page()->findWidget(a.element, a.channel, a.param), strip->ChPan);
        EXPECT_EQ(LayerIEditorExtensions::addressKey(a.element, a.channel, a.param),
                  (a.element << 16) | (i << 8) | a.param);
        ASSERT_NE(strip->programNotifier(), nullptr);
        EXPECT_EQ(strip->programNotifier()->m_address.channel, i);
    }
    EXPECT_EQ(page()->findWidget(0x7F, 0x7F, 0x7F), nullptr);
}

TEST_F(MixerPage, BindingShowsTheMemoryAndSendsNothing)
{
    // Binding happened in SetUp; a second binding with the same memory does nothing.
    auto *service = rig.service();
    service->setDocumentModified(false);
    const size_t mapSize = page()->addressMap().size();
    EXPECT_EQ(page()->EX_postInitialize(rig.api()), KResult::Ok);
    drain();
    EXPECT_TRUE(rig.port.messages().isEmpty());
    EXPECT_FALSE(service->documentModified());
    EXPECT_EQ(page()->addressMap().size(), mapSize);
    EXPECT_EQ(page()->strip(0)->findChildren<CSimpleNotifier_KELVA *>().size(), 3);

    ChannelStripEx *strip = page()->strip(4);
    EXPECT_EQ(strip->ChEqHi->value(), rig.api()->MAPI_getIndParam(strip->ChEqHi->m_address.element,
                                                                  strip->ChEqHi->m_address.param, 4, false, nullptr));
    // The names of the part's voice and its category are shown.
    EXPECT_FALSE(strip->ChVoiceName->text().isEmpty());
    EXPECT_FALSE(strip->ChBankName->text().isEmpty());
    // A usual name fits whole; the tips say what the two displays show.
    EXPECT_EQ(strip->ChVoiceName->text(), QStringLiteral("Init Voice"));
    EXPECT_EQ(strip->ChVoiceName->toolTip(), QStringLiteral("Init Voice"));
    EXPECT_EQ(strip->ChBankName->text(), QStringLiteral("Ap"));
    EXPECT_EQ(strip->ChBankName->toolTip(), QStringLiteral("Voice category: A.Piano"));
}

// A name wider than its label is cut short with an ellipsis and shows whole
// in its tip; a category code the instrument does not list has no tip.
TEST_F(MixerPage, ANameTooWideForItsStripIsCutShortAndWholeInItsTip)
{
    CHotspotLabel_KELVA *name = page()->strip(2)->ChVoiceName;
    const QString whole = QStringLiteral("Stereo Concert Grand");
    MixerControls::showFitted(name, whole);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), name->width());
    EXPECT_EQ(name->toolTip(), whole);
    mixer->window->show();
    drain();
    const QString folder = QStringLiteral(KELVA_BINARY_DIR "/shots");
    QDir().mkpath(folder);
    EXPECT_TRUE(page()->grab(QRect(0, 0, 240, 80)).save(folder + QStringLiteral("/mixer-long-name.png")));

    EXPECT_STREQ(VoiceCategories::nameOf(QStringLiteral("Pd")), "Syn.Pad/Choir");
    EXPECT_EQ(VoiceCategories::nameOf(QStringLiteral("Zz")), nullptr);
}

// Binding the master strip tells the document's name again, as it is: after
// a save under a name of the user's own, the next Save writes that file, not
// one beside it with the document extension.
TEST_F(MixerPage, BindingTellsTheDocumentsNameWithoutChangingIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto *session = qobject_cast<ZantorIMemAPIQObject *>(rig.api()->MAPI_qself());
    ASSERT_NE(session, nullptr);
    const QString saved = folder.filePath(QStringLiteral("song.bak"));
    session->fileSave(saved);
    ASSERT_EQ(session->getCurrentFileName(), saved);

    QSignalSpy told(session, &ZantorIMemAPIQObject::currentFileNameChanged);
    page()->masterStrip()->setMemAPI(rig.api());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().first().toString(), saved);
    EXPECT_EQ(session->getCurrentFileName(), saved);
    session->fileSave(session->getCurrentFileName());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("song.zkf"))));
}

TEST_F(MixerPage, MovingPartThreesFaderSendsExactlyOneChangeOfItsVolume)
{
    mixer->window->show();
    QApplication::setActiveWindow(mixer->window);
    CFader_KELVA *fader = page()->strip(2)->ChannelFader;
    const IMemAPI::TSingleAddress_KELVA a = fader->m_address;
    const int before = rig.api()->MAPI_getIndParam(a.element, a.param, a.channel, false, nullptr);
    fader->setFocus();
    // Towards the middle of the range, whichever end the part is at.
    QTest::keyClick(fader, before > 64 ? Qt::Key_Down : Qt::Key_Up);
    drain();
    const int after = rig.api()->MAPI_getIndParam(a.element, a.param, a.channel, false, nullptr);
    EXPECT_NE(after, before);
    ASSERT_EQ(rig.port.messages().size(), 1);
    // The part volume of part 3: 37 02 0D.
    EXPECT_EQ(rig.port.messages().first().toHex(' '),
              QByteArray::fromHex("F07D105F37020D").append(char(after)).append('\xF7').toHex(' '));
}

TEST_F(MixerPage, AMemoryChangeMovesTheControlsWithoutWritingBack)
{
    ChannelStripEx *strip = page()->strip(6);
    const IMemAPI::TSingleAddress_KELVA pan = strip->ChPan->m_address;
    const IMemAPI::TSingleAddress_KELVA mute = strip->MuteButton->m_address;
    const int panValue = rig.api()->MAPI_getIndParam(pan.element, pan.param, pan.channel, false, nullptr) == 10 ? 100 : 10;
    const bool muted = strip->MuteButton->isChecked();
    const int muteValue = rig.api()->MAPI_getIndParam(mute.element, mute.param, mute.channel, false, nullptr);

    ASSERT_EQ(rig.api()->MAPI_setIndParam(pan.element, pan.param, pan.channel, panValue,
                                           rig.api()->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    ASSERT_EQ(rig.api()->MAPI_setIndParam(mute.element, mute.param, mute.channel, muteValue ? 0 : 1,
                                           rig.api()->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty),
              KResult::Ok);
    const int sent = int(rig.port.messages().size());
    drain();
    EXPECT_EQ(strip->ChPan->value(), panValue);
    EXPECT_NE(strip->MuteButton->isChecked(), muted);
    // Only the two edits themselves went out: the controls wrote nothing back.
    EXPECT_EQ(rig.port.messages().size(), sent);
}

TEST_F(MixerPage, EffectTypeSelectorsListOnlyNamedValuesAndWriteTheValueChosen)
{
    MasterStripEx *master = page()->masterStrip();
    // The remote requests and the test steps find the selectors by their names.
    const std::pair<CPopup_KELVA *, const char *> named[] = {
        {master->ReverbType, "ReverbType"}, {master->ChorusType, "ChorusType"}, {master->ChorusType_2, "ChorusType_2"}};
    for (const auto &[selector, name] : named)
        EXPECT_EQ(page()->findChild<CPopup_KELVA *>(QString::fromLatin1(name)), selector) << name;
    for (CPopup_KELVA *selector : {master->ReverbType, master->ChorusType, master->ChorusType_2}) {
        double value = 0, min = 0, max = 0;
        bool ok = false;
        ASSERT_TRUE(selector->getInformation(value, min, max, ok));
        const QStringList labels = selector->labelList();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_LT(labels.size(), int(max - min + 1)) << "every value listed";
        EXPECT_FALSE(labels.contains(QString()));
        ASSERT_NE(selector->valueList(), nullptr);
        // In value order.
        for (int i = 1; i < selector->valueList()->size(); ++i)
            EXPECT_LT(selector->valueList()->at(i - 1), selector->valueList()->at(i));
        // The shown choice is the memory's value.
        ASSERT_GE(selector->currentSelection(), 0);
        EXPECT_EQ(selector->valueIndexOf(selector->currentSelection()) + int(min), int(value));
    }
    EXPECT_EQ(master->ChorusType->columnsCount(), 2);
    EXPECT_EQ(master->ReverbType->columnsCount(), 1);

    // Choosing the last named reverb writes that value.
    CPopup_KELVA *reverb = master->ReverbType;
    const int last = int(reverb->labelList().size()) - 1;
    double value = 0, min = 0, max = 0;
    bool ok = false;
    reverb->getInformation(value, min, max, ok);
    const int chosen = reverb->valueIndexOf(last) + int(min);
    ASSERT_NE(chosen, int(value));
    reverb->setSelectionConfirm(last);
    drain();
    const IMemAPI::TSingleAddress_KELVA &a = reverb->m_address;
    EXPECT_EQ(rig.api()->MAPI_getIndParam(a.element, a.param, a.channel, false, nullptr), chosen);
    EXPECT_EQ(rig.port.messages().size(), 1);
}

TEST_F(MixerPage, GrabOfThePage)
{
    mixer->window->show();
    drain();
    const QImage shot = mixer->window->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(843, 513));
    const QString folder = QStringLiteral(KELVA_BINARY_DIR "/shots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/mixer-page.png")));
    // A dark panel: the space between a strip's EQ knobs is dark.
    EXPECT_LT(QColor(shot.pixel(12, 119)).lightness(), 90);

    // The focus marks of a knob, a switch and the fader, side by side.
    QApplication::setActiveWindow(mixer->window);
    ChannelStripEx *strip = page()->strip(0);
    QImage marks(3 * 45, 501, QImage::Format_ARGB32);
    int x = 0;
    for (QWidget *w : {static_cast<QWidget *>(strip->ChEqHi), static_cast<QWidget *>(strip->MuteButton),
                       static_cast<QWidget *>(strip->ChannelFader)}) {
        w->setFocus();
        drain();
        QPainter(&marks).drawImage(x, 0, strip->grab().toImage());
        x += 45;
    }
    EXPECT_TRUE(marks.save(folder + QStringLiteral("/mixer-focus.png")));

    // The chorus type's grid, open: dark like the page.
    CPopup_KELVA *chorus = page()->masterStrip()->ChorusType;
    chorus->dynamicPopup();
    drain();
    ASSERT_NE(chorus->PopupItem(), nullptr);
    const QImage grid = chorus->PopupItem()->grab().toImage();
    EXPECT_TRUE(grid.save(folder + QStringLiteral("/mixer-chorus-grid.png")));
    EXPECT_LT(QColor(grid.pixel(grid.width() / 2, grid.height() - 2)).lightness(), 110);
    chorus->cancel();
}

} // namespace
