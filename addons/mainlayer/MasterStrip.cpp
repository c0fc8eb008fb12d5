/*
 * Builds the master strip form: a pixmap background, four EQ knobs, an effect switch, the master
 * fader, three type selectors and a detail button. Their named addresses come from languageChange.
 * setMemAPI must come before initComboBoxesFromMemAPI, which does nothing without an api.
 * initComboBoxesFromMemAPI fills each pull-down menu with one display string per value. It fills
 * each popup through fillSelector and gives each popup a single always-updating notifier, so that
 * selectorValueChanged can refill the popup when a value arrives that it does not list. Each
 * popup's named values are cached in m_namedValues, which setMemAPI empties when the api changes.
 */
#include "MasterStrip.h"

#include "MixerControls_p.h"

#include "addons/common/SelectorChoices.h"

#include "interfaces/IMemAPI.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "service/ZantorQObj.h"
#include "utilities/WidgetHelpers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CPullDownMenu_KELVA.h"

#include <QApplication>
#include <QFrame>

#include <algorithm>

using namespace MixerControls;

namespace {

// Builds a cyan-on-black selector with the shared display font and focus colour; columns sets its
// column count, so ChorusType uses two and the other selectors use one.
CPopup_KELVA *typeSelector(QWidget *parent, const char *name, const QRect &geometry, int columns)
{
    auto *p = new CPopup_KELVA(parent, name);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(geometry);
    p->setCursor(Qt::PointingHandCursor);
    QPalette pal = p->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 255, 255));
    pal.setColor(QPalette::ButtonText, QColor(0, 255, 255));
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Button, Qt::black);
    p->setPalette(pal);
    p->setFont(displayFont());
    p->setAlignment(Qt::AlignCenter);
    p->setFocusPolicy(Qt::StrongFocus);
    p->setEnableFocusRect(true);
    p->setFocusColor(focusColour());
    p->setButtonTextColor(QColor(0, 255, 255));
    p->setGrouping(false);
    p->setLabelSizeToContents(true);
    p->setGreyOnDisable(true);
    p->setColumnsCount(columns);
    return p;
}

} // namespace

MasterStrip::MasterStrip(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("MasterStrip"));
    resize(91, 428);
    setMinimumSize(84, 27);

    BackGround = new QFrame(this);
    BackGround->setObjectName(QStringLiteral("BackGround"));
    BackGround->setGeometry(0, 0, 91, 428);
    BackGround->setMinimumSize(91, 428);
    BackGround->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    BackGround->setLineWidth(0);
    {
        QPalette pal = BackGround->palette();
        pal.setBrush(QPalette::Window, NS_Utilities::loadPixmap(QStringLiteral("zantor_MasterStrip.png")));
        BackGround->setPalette(pal);
        BackGround->setAutoFillBackground(true);
    }

    DetailButton = button(BackGround, "DetailButton", QRect(51, 413, 31, 10), "zantor_Detail.png", 6);
    DetailButton->setFocusColor(focusColour());
    DetailButton->setProperty("operation", QApplication::translate("MasterStrip", "Push"));
    MasterEqHiMidDial = knob(BackGround, "MasterEqHiMidDial", QRect(31, 47, 26, 26), "zantor_knob1states.png", 29);
    MasterEqHiDial = knob(BackGround, "MasterEqHiDial", QRect(31, 16, 26, 26), "zantor_knob1states.png", 29);
    MasterEffectButton = switchButton(BackGround, "MasterEffectButton", QRect(29, 245, 31, 10), "zantor_OFF_ZNA.png", 5);
    MasterFader = fader(BackGround, "MasterFader", QRect(37, 276, 20, 132), "zantor_MasterSliderKnob.png");
    ChorusType_2 = typeSelector(BackGround, "ChorusType_2", QRect(9, 208, 71, 11), 1);
    ChorusType = typeSelector(BackGround, "ChorusType", QRect(9, 173, 71, 11), 2);
    ReverbType = typeSelector(BackGround, "ReverbType", QRect(9, 149, 71, 11), 1);
    MasterEqLowDial = knob(BackGround, "MasterEqLowDial", QRect(31, 109, 26, 26), "zantor_knob1states.png", 29);
    MasterEqLowMidDial = knob(BackGround, "MasterEqLowMidDial", QRect(31, 78, 26, 26), "zantor_knob1states.png", 29);
    for (CDial_KELVA *k : {MasterEqHiMidDial, MasterEqHiDial, MasterEqLowDial, MasterEqLowMidDial})
        k->setTableId(0);

    // Called before the detail button is connected, so the named addresses and default texts are
    // set by the time the page binds the strip.
    languageChange();

    connect(DetailButton, &QAbstractButton::clicked, this, &MasterStrip::openDetail);

    // The tab order follows the controls' vertical positions from top to bottom: y 16, 47, 78 and
    // 109 for the knobs, then 149, 173 and 208 for the selectors, then 245, 276 and 413.
    setTabOrder(MasterEqHiDial, MasterEqHiMidDial);
    setTabOrder(MasterEqHiMidDial, MasterEqLowMidDial);
    setTabOrder(MasterEqLowMidDial, MasterEqLowDial);
    setTabOrder(MasterEqLowDial, ReverbType);
    setTabOrder(ReverbType, ChorusType);
    setTabOrder(ChorusType, ChorusType_2);
    setTabOrder(ChorusType_2, MasterEffectButton);
    setTabOrder(MasterEffectButton, MasterFader);
    setTabOrder(MasterFader, DetailButton);
}

MasterStrip::~MasterStrip() = default;

void MasterStrip::languageChange()
{
    setWindowTitle(QApplication::translate("MasterStrip", "MasterStrip"));
    DetailButton->setText(QString());
    MasterEffectButton->setText(QString());
    MasterEqHiMidDial->setNamedAddress(QStringLiteral("00kCommon/kCommEQHiMidGain"));
    MasterEqHiDial->setNamedAddress(QStringLiteral("00kCommon/kCommEQHiGain"));
    MasterEffectButton->setNamedAddress(QStringLiteral("FBkCommonMasterEF/kMasterEFSw"));
    MasterFader->setNamedAddress(QStringLiteral("00kCommon/kCommMasterVol"));
    ChorusType_2->setText(QApplication::translate("MasterStrip", "V-Distortion"));
    ChorusType_2->setNamedAddress(QStringLiteral("00kCommonMasterEF/kMasterEFType"));
    ChorusType->setText(QApplication::translate("MasterStrip", "Chorus1"));
    ChorusType->setNamedAddress(QStringLiteral("FBkCommonChorus/kChoType"));
    ReverbType->setText(QApplication::translate("MasterStrip", "Hall1"));
    ReverbType->setNamedAddress(QStringLiteral("FBkCommonReverb/kRevType"));
    MasterEqLowDial->setNamedAddress(QStringLiteral("FBkCommon/kCommEQLoGain"));
    MasterEqLowMidDial->setNamedAddress(QStringLiteral("00kCommon/kCommEQLoMidGain"));
}

uint32_t MasterStrip::getCollapsible() const { return m_collapsible; }
QList<QWidget *> MasterStrip::getLayerList() const { return m_layers; }
IMemAPI *MasterStrip::memapi() const { return m_memapi; }

void MasterStrip::setUILayer(QWidget *w, bool collapsible)
{
    if (!w)
        return;
    m_layers.append(w);
    // Each layer's bit is its index in the list. For example, a collapsible third layer sets bit 2
    // (value 4). Layers past the thirty-second are kept, but they get no bit. A null widget is
    // ignored.
    const int bit = int(m_layers.size()) - 1;
    if (collapsible && bit < 32)
        m_collapsible |= (1u << bit);
}

void MasterStrip::modifyOverride() {}

void MasterStrip::openDetail()
{
    emit openMasterDetail();
}

void MasterStrip::setMemAPI(IMemAPI *api)
{
    // The cache is cleared only when the api actually changes, so binding the same api again keeps
    // the looked-up names.
    if (api != m_memapi)
        m_namedValues.clear();
    m_memapi = api;
    if (!api)
        return;
    // Announcing the document's name again lets a freshly opened mixer's
    // window show which document it edits. The name is told as it is: set
    // again, it would be given the document extension, and the next Save
    // would write another file than the one saved last.
    if (auto *session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself()))
        session->announceCurrentFileName();
}

void MasterStrip::initComboBoxesFromMemAPI()
{
    if (!m_memapi)
        return;
    // A menu whose information cannot be read is skipped. The others get one display string per
    // value from min to max, each followed by ';'; for example, min 0 and max 2 give three entries
    // and a trailing ';'.
    for (CPullDownMenu_KELVA *menu : findChildren<CPullDownMenu_KELVA *>()) {
        double value = 0, min = 0, max = 0;
        bool ok = false;
        if (!menu->getInformation(value, min, max, ok))
            continue;
        const IMemAPI::TSingleAddress_KELVA &a = menu->m_address;
        QString items;
        for (int v = int(min); v <= int(max); ++v) {
            QString text;
            m_memapi->MAPI_getDisplayStringForValue(menu->displayChannel(), 0, &text, nullptr, v, 0, a.element, a.param);
            items += text + QLatin1Char(';');
        }
        menu->setMenuItemList(items);
        menu->process(nullptr, 0, 0);
    }
    for (CPopup_KELVA *popup : findChildren<CPopup_KELVA *>()) {
        double value = 0, min = 0, max = 0;
        bool ok = false;
        popup->getInformation(value, min, max, ok);
        // Filled with the popup's current value, so that value is always among the choices.
        fillSelector(popup, int(value));
        // A notifier is matched to its popup by its user data, so calling this again adds no
        // second notifier for the same popup.
        const bool watched = std::any_of(m_selectorNotifiers.cbegin(), m_selectorNotifiers.cend(),
                                         [popup](CSimpleNotifier_KELVA *n) { return n->userData() == popup; });
        // Popups without a named address get no notifier. A failed Create leaves the popup
        // unwatched, and a later call tries again.
        if (!watched && !popup->namedAddress().isEmpty()) {
            CSimpleNotifier_KELVA *notifier = CSimpleNotifier_KELVA::Create(
                *m_memapi, this, popup->namedAddress(), 0, "1selectorValueChanged(int,CSimpleNotifier*)", nullptr,
                popup);
            if (notifier) {
                notifier->setAlwaysUpdate(true);
                m_selectorNotifiers.append(notifier);
            }
        }
        popup->process(nullptr, 0, 0);
        popup->update();
    }
}

void MasterStrip::fillSelector(CPopup_KELVA *popup, int mustList)
{
    double value = 0, min = 0, max = 0;
    bool ok = false;
    if (!popup->getInformation(value, min, max, ok))
        return;
    const IMemAPI::TSingleAddress_KELVA &a = popup->m_address;
    SelectorChoices::Source source;
    source.api = m_memapi;
    source.displayChannel = popup->displayChannel();
    source.element = a.element;
    source.param = a.param;
    source.min = int(min);
    source.max = int(max);
    // The named values are looked up once: a two-byte type has thousands of
    // values to ask for, too many to ask again at every change.
    auto it = m_namedValues.find(popup);
    // The first call for a popup asks the api for all named values and stores them; later calls
    // use the stored ones.
    if (it == m_namedValues.end())
        it = m_namedValues.insert(popup, SelectorChoices::named(source));
    // choices is a copy, so the value that include adds stays out of the cache.
    SelectorChoices::Choices choices = *it;
    SelectorChoices::include(choices, source, mustList);
    // Without value indexes, the labels are set as one ';'-separated string with a trailing ';'.
    // With value indexes, each label is paired with its value.
    if (choices.valueIndexes.isEmpty())
        popup->setLabels(choices.labels.join(QLatin1Char(';')) + QLatin1Char(';'));
    else
        popup->setValueLabels(choices.labels, choices.valueIndexes);
}

void MasterStrip::selectorValueChanged(int value, CSimpleNotifier *notifier)
{
    auto *popup = notifier ? static_cast<CPopup_KELVA *>(notifier->userData()) : nullptr;
    // The popup comes back as raw user data, so it is used only while it is still a child of this
    // strip.
    if (!popup || !m_memapi || !findChildren<CPopup_KELVA *>().contains(popup))
        return;
    double current = 0, min = 0, max = 0;
    bool ok = false;
    popup->getInformation(current, min, max, ok);
    const QList<int> *listed = popup->valueList();
    // The listed values are offsets from min; for example, with min 1, value 5 is looked up as 4.
    // A value already listed needs no refill.
    if (listed && listed->contains(value - int(min)))
        return;
    // The refill adds the new value to the cached choices.
    fillSelector(popup, value);
    popup->process(nullptr, 0, 0);
    popup->update();
}
