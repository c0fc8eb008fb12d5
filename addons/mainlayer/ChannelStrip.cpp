/*
 * Builds one mixer part strip on a fixed 43 by 501 background: a voice header with voice name,
 * category and part number, then EQ knobs, insertion switch, effect sends, mute and solo, pan,
 * fader and a detail button. languageChange() binds each control to its named parameter address.
 * connectMemAPI() creates notifiers for the part's program and bank select, and each change
 * reaches voicesChanged(), which refreshes the voice name and category. Clicks on the detail
 * button or on either name emit signals carrying the strip's layer number.
 */
#include "ChannelStrip.h"

#include "MixerControls_p.h"

#include "addons/common/VoiceCategories.h"

#include "interfaces/IMemAPI.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "service/ZantorQObj.h"
#include "utilities/WidgetHelpers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

using namespace MixerControls;

ChannelStrip::ChannelStrip(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("ChannelStrip"));
    resize(43, 501);

    wholeStrip = new QFrame(this);
    wholeStrip->setObjectName(QStringLiteral("wholeStrip"));
    wholeStrip->setGeometry(0, 0, 43, 501);
    wholeStrip->setFrameStyle(QFrame::NoFrame);
    wholeStrip->setLineWidth(0);
    {
        // The strip image becomes the frame's window brush, and autofill paints it behind all
        // children.
        QPalette pal = wholeStrip->palette();
        pal.setBrush(QPalette::Window, NS_Utilities::loadPixmap(QStringLiteral("zantor_ChannelStrip.png")));
        wholeStrip->setPalette(pal);
        wholeStrip->setAutoFillBackground(true);
    }

    ChannelVoiceBackGround = new CPixmapSwitcher_KELVA(wholeStrip, "ChannelVoiceBackGround");
    ChannelVoiceBackGround->setObjectName(QStringLiteral("ChannelVoiceBackGround"));
    ChannelVoiceBackGround->setGeometry(1, 1, 43, 70);
    ChannelVoiceBackGround->setLineWidth(0);
    ChannelVoiceBackGround->setMargin(0);
    // The combined header pixmap holds three sub images.
    ChannelVoiceBackGround->setnSubImages(3);
    ChannelVoiceBackGround->setCombinedImage(NS_Utilities::loadPixmap(QStringLiteral("zantor_ChannelHeaders.png")));

    ChVoiceName = nameLabel(ChannelVoiceBackGround, "ChVoiceName", QRect(0, 38, 72, 11), QRect(0, 0, 72, 13));
    ChBankName = nameLabel(ChannelVoiceBackGround, "ChBankName", QRect(5, 22, 31, 11), QRect(0, 0, 31, 11));

    ChPartNumber = new QLabel(ChannelVoiceBackGround);
    ChPartNumber->setObjectName(QStringLiteral("ChPartNumber"));
    ChPartNumber->setGeometry(7, 4, 31, 11);
    {
        // The part number is drawn in orange on black, painted by autofill.
        QPalette pal = ChPartNumber->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 85, 0));
        pal.setColor(QPalette::Window, Qt::black);
        ChPartNumber->setPalette(pal);
        ChPartNumber->setAutoFillBackground(true);
    }
    ChPartNumber->setFont(displayFont());
    ChPartNumber->setTextFormat(Qt::PlainText);
    ChPartNumber->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    DetailButton = button(wholeStrip, "DetailButton", QRect(6, 486, 31, 10), "zantor_Detail.png", 6);
    DetailButton->setFocusColor(focusColour());
    ChannelFader = fader(wholeStrip, "ChannelFader", QRect(13, 350, 20, 132), "zantor_SliderKnob.png");
    ChPan = knob(wholeStrip, "ChPan", QRect(3, 306, 36, 36), "zantor_knob2states.png", 29);
    SoloButton = switchButton(wholeStrip, "SoloButton", QRect(6, 293, 31, 10), "zantor_SoloBtn.png", 6);
    MuteButton = switchButton(wholeStrip, "MuteButton", QRect(6, 280, 31, 10), "zantor_MuteBtn.png", 6);
    ChEffCho = knob(wholeStrip, "ChEffCho", QRect(8, 237, 26, 26), "zantor_knob1states.png", 29);
    ChEffRev = knob(wholeStrip, "ChEffRev", QRect(8, 206, 26, 26), "zantor_knob1states.png", 29);
    InsertionButton = switchButton(wholeStrip, "InsertionButton", QRect(6, 192, 31, 10), "zantor_INS_EF.png", 5);
    ChEqMid = knob(wholeStrip, "ChEqMid", QRect(8, 120, 26, 26), "zantor_knob1states.png", 29);
    ChEqHi = knob(wholeStrip, "ChEqHi", QRect(8, 89, 26, 26), "zantor_knob1states.png", 29);
    // Only the high EQ knob gets a page step of 10 and table id 0.
    ChEqHi->setPageStep(10);
    ChEqHi->setTableId(0);
    ChEqLow = knob(wholeStrip, "ChEqLow", QRect(8, 151, 26, 26), "zantor_knob1states.png", 29);
    // Strong focus lets the knobs take keyboard focus by tab and by click.
    for (CDial_KELVA *k : {ChPan, ChEffCho, ChEffRev, ChEqMid, ChEqHi, ChEqLow})
        k->setFocusPolicy(Qt::StrongFocus);

    languageChange();

    connect(DetailButton, &QAbstractButton::clicked, this, &ChannelStrip::openDetail);
    // Both name labels open the voice dialog for this strip's layer.
    connect(ChVoiceName, &CHotspotLabel_KELVA::hotspotClicked, this, &ChannelStrip::openVoice);
    connect(ChBankName, &CHotspotLabel_KELVA::hotspotClicked, this, &ChannelStrip::openVoice);

    // Tab order follows the controls' vertical positions, from the header down to the detail
    // button.
    setTabOrder(ChBankName, ChVoiceName);
    setTabOrder(ChVoiceName, ChEqHi);
    setTabOrder(ChEqHi, ChEqMid);
    setTabOrder(ChEqMid, ChEqLow);
    setTabOrder(ChEqLow, InsertionButton);
    setTabOrder(InsertionButton, ChEffRev);
    setTabOrder(ChEffRev, ChEffCho);
    setTabOrder(ChEffCho, MuteButton);
    setTabOrder(MuteButton, SoloButton);
    setTabOrder(SoloButton, ChPan);
    setTabOrder(ChPan, ChannelFader);
    setTabOrder(ChannelFader, DetailButton);

    // With static contents, a resize repaints only the newly exposed areas.
    setAttribute(Qt::WA_StaticContents);
}

// The strip owns the three notifiers made in connectMemAPI and deletes them here.
ChannelStrip::~ChannelStrip()
{
    delete m_bankMSB;
    delete m_bankLSB;
    delete m_program;
}

// Besides the texts, this binds every control to its named parameter, so a language change rebinds
// them too; the part number text is always Part1 here.
void ChannelStrip::languageChange()
{
    setWindowTitle(QApplication::translate("ChannelStrip", "ChannelStrip"));
    ChPartNumber->setText(QApplication::translate("ChannelStrip", "Part1"));
    DetailButton->setText(QString());
    SoloButton->setText(QString());
    MuteButton->setText(QString());
    InsertionButton->setText(QString());
    ChannelFader->setNamedAddress(QStringLiteral("FEkMixPart/kPartVolume"));
    ChPan->setNamedAddress(QStringLiteral("FEkMixPart/kPartPan"));
    SoloButton->setNamedAddress(QStringLiteral("FEkEditorSwitches/kPartSolo"));
    MuteButton->setNamedAddress(QStringLiteral("FEkEditorSwitches/kPartMute"));
    ChEffCho->setNamedAddress(QStringLiteral("FEkMixPart/kPartChoSend"));
    ChEffRev->setNamedAddress(QStringLiteral("FEkMixPart/kPartRevSend"));
    InsertionButton->setNamedAddress(QStringLiteral("FEkEditorSwitches/kPartInsert"));
    ChEqMid->setNamedAddress(QStringLiteral("FEkMixPart/kPartEQMidGain"));
    ChEqHi->setNamedAddress(QStringLiteral("FEkMixPart/kPartEQHiGain"));
    ChEqLow->setNamedAddress(QStringLiteral("FEkMixPart/kPartEQLoGain"));
}

uint32_t ChannelStrip::getCollapsible() const { return m_collapsible; }
QList<QWidget *> ChannelStrip::getLayerList() const { return m_layers; }
IMemAPI *ChannelStrip::memapi() const { return m_memapi; }

// Each layer's index in m_layers is its bit in m_collapsible, so only the first 32 layers can be
// marked. Example: a collapsible third layer has index 2 and sets mask value 4. Null widgets are
// ignored, and a widget added twice gets two entries.
void ChannelStrip::setUILayer(QWidget *w, bool collapsible)
{
    if (!w)
        return;
    m_layers.append(w);
    const int bit = int(m_layers.size()) - 1;
    if (collapsible && bit < 32)
        m_collapsible |= (1u << bit);
}

void ChannelStrip::modifyOverride() {}

// The layer number is handed to the notifiers when connectMemAPI creates them, so it must be set
// before that call.
void ChannelStrip::setLayerNumber(int layer)
{
    m_layer = layer;
}

void ChannelStrip::openDetail()
{
    emit openPartDetail(m_layer);
}

void ChannelStrip::openVoice()
{
    emit openVoiceDialog(m_layer);
}

// A null api clears the stored pointer and returns, keeping any notifiers already made. For each
// address, the returned notifier is stored when the field is still null after Create, and
// whichever one is kept is set to always update.
void ChannelStrip::connectMemAPI(IMemAPI *api)
{
    m_memapi = api;
    if (!api)
        return;
    // The always-update notifiers tell of every program and bank change,
    // also of one that leaves the value as it was (a voice edited in place).
    auto make = [&](CSimpleNotifier_KELVA *&notifier, const char *address) {
        CSimpleNotifier_KELVA *made = CSimpleNotifier_KELVA::Create(
            *api, this, QString::fromLatin1(address), m_layer, "1voicesChanged( int )", notifier, nullptr);
        if (!notifier)
            notifier = made;
        if (notifier)
            notifier->setAlwaysUpdate(true);
    };
    make(m_program, "FEkMixPart/kPartPrgNo");
    make(m_bankLSB, "FEkMixPart/kPartBankSelLSB");
    make(m_bankMSB, "FEkMixPart/kPartBankSelMSB");
    // Shows the current voice at once instead of waiting for a change.
    voicesChanged(0);
}

// Needs the program and LSB notifiers; the MSB one only triggers updates. The voice name is the
// display text of the program value at the program notifier's address, fitted into its label.
void ChannelStrip::voicesChanged(int)
{
    if (!m_memapi || !m_program || !m_bankLSB)
        return;
    const IMemAPI::TSingleAddress_KELVA &program = m_program->m_address;
    const int programValue = m_program->getValue();
    QString text;
    QPixmap picture;
    m_memapi->MAPI_getDisplayStringForValue(program.channel, 6, &text, &picture, programValue, 0, program.element,
                                            program.param);
    showFitted(ChVoiceName, text);

    auto *session = qobject_cast<ZantorIMemAPIQObject *>(m_memapi->MAPI_qself());
    // Without a session of this type, the bank label keeps its old text.
    if (!session)
        return;
    // The category code is looked up in the bank table of the LSB notifier's channel, for the
    // current program number.
    const int table = session->bankTableID(m_bankLSB->m_address.channel);
    QString category;
    session->voiceNameCategory(short(table), short(programValue), category);
    ChBankName->setText(category);
    // The two letters are the instrument's own; the tip names the category.
    const char *categoryName = VoiceCategories::nameOf(category);
    // The name is translated in the VoiceList context, as in VoiceList's category combo; a code
    // that nameOf does not know clears the tip.
    ChBankName->setToolTip(categoryName ? QApplication::translate("ChannelStrip", "Voice category: %1")
                                              .arg(QApplication::translate("VoiceList", categoryName))
                                        : QString());
}
