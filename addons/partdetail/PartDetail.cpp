/*
 * Builds the part detail form as a 40-pixel header above a stack of seven page frames. The header
 * holds seven picture tab buttons and the part number. The page builder fills the pages from the
 * part table, turning each kind number into a control through the style's mapping. The builder's
 * hot-spot labels are tied to the form's bank and voice text signals, and their clicks are passed
 * on as voiceClick. Once a subclass supplies a memory API, notifiers on the part's program and
 * bank numbers refresh those texts and show or hide each bound control and its caption.
 */
#include "addons/partdetail/PartDetail.h"

#include "addons/partdetail/PartDetailPageTable.h"

#include "addons/common/DetailPageBase.h"
#include "interfaces/IMemAPI.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "utilities/WidgetHelpers.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QStackedWidget>

namespace PartDetailStyle {

// Kinds 2 and 3 both give a knob pair; 5 and every number not listed give Nothing.
DetailPageBuilder::Control control(uint32_t kind)
{
    using C = DetailPageBuilder::Control;
    switch (kind) {
    case 0:
        return C::BankDisplay;
    case 1:
        return C::VoiceDisplay;
    case 2:
    case 3:
        return C::KnobPair;
    case 4:
        return C::OnOff;
    case 6:
        return C::End;
    case 7:
        return C::HiddenButton;
    default:
        return C::Nothing;
    }
}

// Built once, on the first call, and shared by every form. Its first field is control above, so
// each table kind goes through that mapping; the 24 equals the count init passes to buildPages.
const DetailPageBuilder::Style &style()
{
    static const DetailPageBuilder::Style s{&control, 24, false, true};
    return s;
}

} // namespace PartDetailStyle

namespace {

// One tab page's object name, frame name, background picture and frame height, indexed by tab in
// kPages.
struct PageSpec
{
    const char *page;
    const char *frame;
    const char *background;
    int frameHeight;
};

const PageSpec kPages[PartDetail::TabCount] = {
    {"GeneralPage", "frame3", "zantor_PartDetailGeneral.png", 223},
    {"NoteVel", "frame4", "zantor_PartDetailNoteVelo.png", 231},
    {"PitchPage", "frame6", "zantor_PartDetailPitch.png", 223},
    {"AEGPage", "frame6_2", "zantor_PartDetailAEG.png", 223},
    {"FEGPage", "frame6_3", "zantor_PartDetailFEG.png", 223},
    {"PartEQPage", "frame6_4", "zantor_PartDetailPartEQ.png", 223},
    {"RCV_SWPage", "frame6_5", "zantor_PartDetailRcvSw.png", 223},
};

// Left edges of the tab buttons, 59 pixels apart. Each button is 56 wide, so 3 pixels lie between
// neighbours (197 + 59 = 256).
const int kTabX[PartDetail::TabCount] = {197, 256, 315, 374, 433, 492, 551};

// Parameter 30 of the part element: its text depends on more than its own
// value, so it is drawn again whenever it is shown.
constexpr int kRedrawElement = 55;
constexpr int kRedrawParam = 30;

using DetailPage::plainFrame;
using DetailPage::setFramePicture;

} // namespace

// Fixed at 616 by 263: the 40-pixel header on top and the 223-pixel page stack under it (40 + 223
// = 263). PartNumber and the tabs must exist before languageChange and init run, because both
// write to them.
PartDetail::PartDetail(QWidget *parent, const char *name, Qt::WindowFlags f) : QWidget(parent, f)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("PartDetail"));
    setMaximumSize(616, 263);
    setMouseTracking(false);
    resize(616, 263);
    QFont small = font();
    small.setPointSize(7);
    setFont(small);

    MainFrame = plainFrame(this, "MainFrame", QRect(0, 0, 616, 263));
    TabPages = new QStackedWidget(MainFrame);
    TabPages->setObjectName(QStringLiteral("TabPages"));
    TabPages->setGeometry(0, 40, 616, 223);
    TabPages->setFrameShape(QFrame::NoFrame);
    for (int i = 0; i < TabCount; ++i) {
        Pages[i] = new QWidget(TabPages);
        Pages[i]->setObjectName(QString::fromLatin1(kPages[i].page));
        Frames[i] = plainFrame(Pages[i], kPages[i].frame, QRect(0, 0, 616, kPages[i].frameHeight));
        setFramePicture(Frames[i], kPages[i].background);
        TabPages->insertWidget(i, Pages[i]);
    }

    HeaderFrame = plainFrame(MainFrame, "HeaderFrame", QRect(0, 0, 616, 40));
    setFramePicture(HeaderFrame, "zantor_PartDetailTab.png");
    PartNumber = new QLabel(HeaderFrame);
    PartNumber->setObjectName(QStringLiteral("PartNumber"));
    PartNumber->setGeometry(174, 11, 20, 16);
    PartNumber->setAlignment(Qt::AlignCenter);
    QPalette red = PartNumber->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    PartNumber->setPalette(red);
    QFont bold = PartNumber->font();
    bold.setBold(true);
    PartNumber->setFont(bold);

    // One slot per tab, so button i's click reaches selectTab(i) through tab i.
    void (PartDetail::*tabSlots[TabCount])() = {&PartDetail::tab0, &PartDetail::tab1, &PartDetail::tab2,
                                             &PartDetail::tab3, &PartDetail::tab4, &PartDetail::tab5,
                                             &PartDetail::tab6};
    for (int i = 0; i < TabCount; ++i) {
        auto *tab = new COnOffButton_KELVA(HeaderFrame);
        tab->setObjectName(QStringLiteral("Tab%1").arg(i));
        tab->setGeometry(kTabX[i], 3, 56, 17);
        tab->setFocusPolicy(Qt::ClickFocus);
        tab->setCombinedImage(NS_Utilities::loadPixmap(QStringLiteral("zantor_Prt-%1-TabBtn.png").arg(i)));
        tab->setnSubImages(3);
        tab->setCheckable(true);
        connect(tab, &QAbstractButton::clicked, this, tabSlots[i]);
        Tabs[i] = tab;
    }
    Tabs[0]->setChecked(true);
    TabPages->setCurrentIndex(0);

    languageChange();
    init();
}

// The notifiers are made only in connectMemAPI; on a form that was never connected they are still
// null, and deleting null does nothing.
PartDetail::~PartDetail()
{
    delete m_program;
    delete m_bankLSB;
    delete m_bankMSB;
}

// The qualified call runs the base setLayerNumber even in a subclass, which skips the subclass's
// range check and server assignment. The builder calls hotspotCreated back on this form for the
// hot-spot labels it makes.
void PartDetail::init()
{
    m_bankMSB = nullptr;
    m_bankLSB = nullptr;
    m_program = nullptr;
    PartDetail::setLayerNumber(0);
    DetailPageBuilder::buildPages(TabPages, &PartDetailPageTable[0][0], 24, TabCount, PartDetailStyle::style(),
                                  *this);
}

void PartDetail::languageChange()
{
    setWindowTitle(QApplication::translate("PartDetail", "Part Detail"));
    PartNumber->setText(QApplication::translate("PartDetail", "1"));
    // The tab buttons carry no text; their faces come from their pictures.
    for (COnOffButton_KELVA *tab : Tabs)
        if (tab)
            tab->setText(QString());
}

// Bank displays follow bankTextChanged, and every other hot-spot label follows voiceTextChanged. A
// click on any of them is passed on as voiceClick.
void PartDetail::hotspotCreated(DetailPageBuilder::Control control, CHotspotLabel_KELVA *label)
{
    if (control == DetailPageBuilder::Control::BankDisplay)
        connect(this, &PartDetail::bankTextChanged, label, &CHotspotLabel_KELVA::setText);
    else
        connect(this, &PartDetail::voiceTextChanged, label, &CHotspotLabel_KELVA::setText);
    connect(label, &CHotspotLabel_KELVA::hotspotClicked, this, &PartDetail::voiceClick);
}

// An n outside 0-6 unchecks every tab and leaves the current page raised. For example,
// selectTab(7) switches all seven buttons off but keeps the page.
void PartDetail::selectTab(int n)
{
    for (int i = 0; i < TabCount; ++i)
        Tabs[i]->setChecked(i == n);
    if (n >= 0 && n < TabCount)
        TabPages->setCurrentIndex(n);
}

void PartDetail::tab0() { selectTab(0); }
void PartDetail::tab1() { selectTab(1); }
void PartDetail::tab2() { selectTab(2); }
void PartDetail::tab3() { selectTab(3); }
void PartDetail::tab4() { selectTab(4); }
void PartDetail::tab5() { selectTab(5); }
void PartDetail::tab6() { selectTab(6); }

// No range check here; the number shown is one-based, so layer 0 reads 1.
void PartDetail::setLayerNumber(int layer)
{
    PartNumber->setText(QString::number(layer + 1));
    m_layer = layer;
}

// Does nothing in the plain form, whose memapi() is null; a subclass must store its API first. Any
// change to the program number or either bank-select byte on channel m_layer runs voicesChanged,
// and the last call fills the displays at once.
void PartDetail::connectMemAPI(IMemAPI *api)
{
    if (!memapi() || !api)
        return;
    m_program = CSimpleNotifier_KELVA::Create(*api, this, QStringLiteral("FEkMixPart/kPartPrgNo"), m_layer,
                                              SLOT(voicesChanged(int)), m_program);
    m_program->setAlwaysUpdate(true);
    m_bankLSB = CSimpleNotifier_KELVA::Create(*api, this, QStringLiteral("FEkMixPart/kPartBankSelLSB"), m_layer,
                                              SLOT(voicesChanged(int)), m_bankLSB);
    m_bankLSB->setAlwaysUpdate(true);
    m_bankMSB = CSimpleNotifier_KELVA::Create(*api, this, QStringLiteral("FEkMixPart/kPartBankSelMSB"), m_layer,
                                              SLOT(voicesChanged(int)), m_bankMSB);
    m_bankMSB->setAlwaysUpdate(true);
    voicesChanged(0);
}

// Needs the program and bank LSB notifiers; the MSB notifier only triggers the refresh. The text
// is cleared between the two lookups, so the bank lookup starts from an empty string rather than
// from the voice name.
void PartDetail::voicesChanged(int)
{
    IMemAPI *api = memapi();
    if (!api || !m_program || !m_bankLSB)
        return;
    QString text;
    const auto &pa = m_program->m_address;
    api->MAPI_getDisplayStringForValue(pa.channel, 6, &text, nullptr, m_program->getValue(), 0, pa.element, pa.param);
    emit voiceTextChanged(text);
    text.clear();
    const auto &la = m_bankLSB->m_address;
    api->MAPI_getDisplayStringForValue(la.channel, 5, &text, nullptr, m_bankLSB->getValue(), 0, la.element, la.param);
    emit bankTextChanged(text);

    // A cell's caption follows its controls, so a hidden parameter takes the
    // caption after it along.
    bool hideCaption = false;
    // Unbound proxies are skipped and leave the flag as it is. A label resets the flag, so one
    // hidden proxy hides at most the next label, and every other QLabel child is shown.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w)) {
            if (proxy->namedAddress().isEmpty() || !proxy->m_memAPI || !proxy->memAPIReady())
                continue;
            const auto &a = proxy->m_address;
            bool shown = true;
            bool enabled = true;
            api->MAPI_getIndParamEditState(a.element, a.param, a.channel, shown, enabled);
            if (shown) {
                w->show();
                // Runs only while the control is shown, and only for a CTextSlider_KELVA.
                if (a.element == kRedrawElement && a.param == kRedrawParam)
                    if (auto *slider = qobject_cast<CTextSlider_KELVA *>(w))
                        slider->forceUpdate();
            } else {
                w->hide();
                hideCaption = true;
            }
        } else if (auto *caption = qobject_cast<QLabel *>(w)) {
            if (hideCaption) {
                caption->hide();
                hideCaption = false;
            } else {
                caption->show();
            }
        }
    }
}
