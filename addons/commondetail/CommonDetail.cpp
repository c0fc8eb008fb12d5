/*
 * Builds the common detail form and keeps its displays in step with the bound memory. The
 * constructor makes the stack, the eight framed pages and the header's eight tab buttons. It then
 * calls init, which asks DetailPageBuilder to place the table's controls; the builder calls back
 * the *Created hooks, which wire signals and remember the few controls needed later. Once memapi()
 * returns a memory, initComboBoxesFromMemAPI fills the selectors and renames the captions, then
 * connectMemAPI creates the notifiers. Those notifiers call arpChanged, OnEQShape1Changed,
 * OnPartArpSwChanged, selectorValueChanged and commonNameChanged when memory values change.
 */
#include "addons/commondetail/CommonDetail.h"

#include "addons/commondetail/CommonDetailPageTable.h"

#include "addons/common/DetailPageBase.h"
#include "interfaces/IMemAPI.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "utilities/WidgetHelpers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>

#include <algorithm>

namespace CommonDetailStyle {

// Maps a table kind number to a builder control; for example kind 3 gives KnobPair, while kind 8
// and every kind above 10 give Nothing.
DetailPageBuilder::Control control(uint32_t kind)
{
    using C = DetailPageBuilder::Control;
    switch (kind) {
    case 0:
        return C::ArpDisplay;
    case 1:
        return C::Selector;
    case 2:
    case 3:
    case 4:
    case 5:
        return C::KnobPair;
    case 6:
        return C::OnOff;
    case 7:
        return C::NameEditor;
    case 9:
        return C::End;
    case 10:
        return C::HiddenButton;
    default:
        return C::Nothing;
    }
}

const DetailPageBuilder::Style &style()
{
    // Built on the first call and shared by every form after that; its first field is the kind
    // mapper above.
    static const DetailPageBuilder::Style s{&control, 40, true, false};
    return s;
}

} // namespace CommonDetailStyle

namespace {

// One stack page: the page's object name, its frame's object name, the frame's background picture
// and the frame's width.
struct PageSpec
{
    const char *page;
    const char *frame;
    const char *background;
    int frameWidth;
};

// The stack's pages; the multi name page's picture is not in the collection,
// so it stays plain (and hidden with its tab).
const PageSpec kPages[CommonDetail::TabCount] = {
    {"ArpeggiatorPage", "frame3", "zantor_CommonDetailArpeggiator.png", 616},
    {"ReverbPage", "frame4", "zantor_CommonDetailReverb.png", 616},
    {"ChorusPage", "frame6", "zantor_CommonDetailChorus.png", 616},
    {"MEQPage", "frame6_2", "zantor_CommonDetailMEQ.png", 616},
    {"MasterEffectPage", "frame6_3", "zantor_CommonDetailMasterEffect.png", 616},
    {"InsertionSwitchPage", "frame6_4", "zantor_CommonDetailInsertionSw.png", 616},
    {"ControlNumberPage", "frame6_5", "zantor_CommonDetailControlNumber.png", 616},
    {"MultiNamePage", "frame32", "zantor_CommonDetailName.png", 619},
};

// x of "Tab0" .. "Tab7".
const int kTabX[CommonDetail::TabCount] = {197, 256, 314, 374, 433, 492, 551, 136};

// A frame showing an image as its whole background (none when the image is
// missing).
using DetailPage::plainFrame;
using DetailPage::setFramePicture;

} // namespace

// Order matters: init hides Tabs[7], so the tab buttons must exist before init runs.
CommonDetail::CommonDetail(QWidget *parent, const char *name, Qt::WindowFlags f) : QWidget(parent, f)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("CommonDetail"));
    setMaximumSize(616, 399);
    setBaseSize(0, 0);
    setMouseTracking(false);
    resize(616, 399);

    MainFrame = plainFrame(this, "MainFrame", QRect(0, 0, 616, 399));
    TabPages = new QStackedWidget(MainFrame);
    TabPages->setObjectName(QStringLiteral("TabPages"));
    // The stack starts below the 40-pixel header, so 40 + 359 fills the form's 399 pixels.
    TabPages->setGeometry(0, 40, 616, 359);
    TabPages->setFrameShape(QFrame::NoFrame);
    for (int i = 0; i < TabCount; ++i) {
        Pages[i] = new QWidget(TabPages);
        Pages[i]->setObjectName(QString::fromLatin1(kPages[i].page));
        Frames[i] = plainFrame(Pages[i], kPages[i].frame, QRect(0, 0, kPages[i].frameWidth, 359));
        setFramePicture(Frames[i], kPages[i].background);
        // Page i is inserted at index i, so tab number, Pages/Frames index and stack index all
        // agree.
        TabPages->insertWidget(i, Pages[i]);
    }

    HeaderFrame = plainFrame(MainFrame, "HeaderFrame", QRect(0, 0, 616, 40));
    setFramePicture(HeaderFrame, "zantor_CommonDetailTab.png");
    // Slot i of this table is connected to tab button i below, so a click on "Tab3" runs tab3 and
    // raises page 3.
    void (CommonDetail::*tabSlots[TabCount])() = {&CommonDetail::tab0, &CommonDetail::tab1, &CommonDetail::tab2,
                                               &CommonDetail::tab3, &CommonDetail::tab4, &CommonDetail::tab5,
                                               &CommonDetail::tab6, &CommonDetail::tab7};
    for (int i = 0; i < TabCount; ++i) {
        auto *tab = new COnOffButton_KELVA(HeaderFrame);
        tab->setObjectName(QStringLiteral("Tab%1").arg(i));
        tab->setGeometry(kTabX[i], 3, 56, 17);
        tab->setFocusPolicy(Qt::ClickFocus);
        tab->setCombinedImage(NS_Utilities::loadPixmap(QStringLiteral("zantor_Com-%1-TabBtn.png").arg(i)));
        // The combined picture is cut into three sub-images for the button's states.
        tab->setnSubImages(3);
        tab->setCheckable(true);
        connect(tab, &QAbstractButton::clicked, this, tabSlots[i]);
        Tabs[i] = tab;
    }
    Tabs[0]->setChecked(true);
    TabPages->setCurrentIndex(0);

    // languageChange runs before init, so it only touches the tab buttons that already exist.
    languageChange();
    init();
}

CommonDetail::~CommonDetail() = default;

// Clears every remembered control before building, so each pointer is null unless a builder hook
// sets it again during buildPages.
void CommonDetail::init()
{
    m_multiName.clear();
    m_nameEditor = nullptr;
    for (auto &n : m_nameChars)
        n = nullptr;
    m_arpType = nullptr;
    m_eqShape = nullptr;
    m_eqFreq1Slider = nullptr;
    m_eqFreq1Knob = nullptr;
    m_arpSwitch = nullptr;
    Tabs[7]->hide();

    // The table is passed as one flat array from its first cell, with PageCount pages, so only the
    // seven tab pages get controls.
    DetailPageBuilder::buildPages(TabPages, &CommonDetailPageTable[0][0], 41, PageCount, CommonDetailStyle::style(),
                                  *this);

    // The font is set after the controls exist; it becomes the form's font.
    QFont small = font();
    small.setFamily(QStringLiteral("arial"));
    small.setPixelSize(10);
    setFont(small);
}

void CommonDetail::languageChange()
{
    setWindowTitle(QApplication::translate("CommonDetail", "Common Detail"));
    for (COnOffButton_KELVA *tab : Tabs)
        if (tab)
            tab->setText(QString());
}

// ------------------------------------------------------------------ builder hooks

void CommonDetail::hotspotCreated(DetailPageBuilder::Control, CHotspotLabel_KELVA *label)
{
    // The arpeggio display shows whatever arpChanged emits. A click on it re-emits as arpClick.
    connect(this, &CommonDetail::arpTextChanged, label, &CHotspotLabel_KELVA::setText);
    connect(label, &CHotspotLabel_KELVA::hotspotClicked, this, &CommonDetail::arpClick);
}

void CommonDetail::selectorCreated(const DetailPageCell &, CPopup_KELVA *popup)
{
    // Any selector choice, for example a new effect type, re-runs the caption pass over all pages
    // through comboSelection.
    connect(popup, qOverload<int>(&CPopup_KELVA::selectionChanged), this, &CommonDetail::comboSelection);
}

void CommonDetail::knobPairCreated(const DetailPageCell &cell, CTextSlider_KELVA *slider, CDial_KELVA *knob)
{
    // Only the EQ frequency 1 pair is remembered, by its named address, so OnEQShape1Changed can
    // redraw it.
    if (cell.namedAddress && qstrcmp(cell.namedAddress, "FCkCommonEQ/kEQFreq1") == 0) {
        m_eqFreq1Slider = slider;
        m_eqFreq1Knob = knob;
    }
}

void CommonDetail::onOffCreated(const DetailPageCell &cell, COnOffButton_KELVA *button)
{
    if (cell.namedAddress && qstrcmp(cell.namedAddress, "00kCommon/kCommARPSw") == 0)
        m_arpSwitch = button;
}

void CommonDetail::nameEditorCreated(QLineEdit *editor)
{
    // The editor shows the name that commonNameChanged builds, and Enter writes it back through
    // commonNameEnterPressed.
    connect(this, &CommonDetail::nameTextChanged, editor, &QLineEdit::setText);
    connect(editor, &QLineEdit::returnPressed, this, &CommonDetail::commonNameEnterPressed);
    m_nameEditor = editor;
}

// ------------------------------------------------------------------ tabs

void CommonDetail::selectTab(int n)
{
    // Only buttons 0-6 are touched, so "Tab7" keeps its state. An n outside 0-6, such as 7,
    // unchecks them all and leaves the current page raised.
    for (int i = 0; i < PageCount; ++i)
        Tabs[i]->setChecked(i == n);
    if (n >= 0 && n < PageCount)
        TabPages->setCurrentIndex(n);
}

void CommonDetail::tab0() { selectTab(0); }
void CommonDetail::tab1() { selectTab(1); }
void CommonDetail::tab2() { selectTab(2); }
void CommonDetail::tab3() { selectTab(3); }
void CommonDetail::tab4() { selectTab(4); }
void CommonDetail::tab5() { selectTab(5); }
void CommonDetail::tab6() { selectTab(6); }
void CommonDetail::tab7() { selectTab(7); }

// ------------------------------------------------------------------ memory

int CommonDetail::columnsFor(int count)
{
    // The first entry is not counted. For example, 31 entries give span 30 and one column, 32 give
    // (31 + 29) / 30 = 2, 91 give 3, and 0 or 1 entries give 1.
    const int span = count - 1;
    return span <= 30 ? 1 : (span + 29) / 30;
}

// Reuses the list cached for this memory, element, channel and parameter, or computes the named
// choices and caches them. The current value is then added only to the local copy, so the cache
// keeps just the named values.
void CommonDetail::fillSelector(IMemAPI *api, CPopup_KELVA *popup)
{
    const auto &a = popup->m_address;
    SelectorChoices::Source source;
    source.api = api;
    source.displayChannel = popup->displayChannel();
    source.element = a.element;
    source.param = a.param;
    source.min = api->MAPI_getIndParamMin(a.element, a.param, a.channel, nullptr);
    source.max = api->MAPI_getIndParamMax(a.element, a.param, a.channel, nullptr);
    SelectorLists *lists = selectorLists();
    const SelectorLists::Choices *known = lists ? lists->find(api, a.element, a.channel, a.param) : nullptr;
    SelectorLists::Choices choices;
    if (known) {
        choices = *known;
    } else {
        choices = SelectorChoices::named(source);
        if (lists)
            lists->insert(api, a.element, a.channel, a.param, choices);
    }
    double value = 0, min = 0, max = 0;
    bool ok = false;
    popup->getInformation(value, min, max, ok);
    if (ok)
        SelectorChoices::include(choices, source, int(value));
    // Without value indexes, the labels become one semicolon string; for example "Off" and "On"
    // give "Off;On;".
    if (choices.valueIndexes.isEmpty()) {
        QString labels;
        for (const QString &text : std::as_const(choices.labels))
            labels += text + QLatin1Char(';');
        popup->setLabels(labels);
    } else {
        popup->setValueLabels(choices.labels, choices.valueIndexes);
    }
    popup->setColumnsCount(columnsFor(int(choices.labels.size())));
    popup->process(nullptr, 0, 0);
    popup->update();
}

// Selectors are filled before captions are renamed, because the captions are derived from the
// effect types the selectors now show. The notifiers are created last.
void CommonDetail::initComboBoxesFromMemAPI()
{
    if (IMemAPI *api = memapi()) {
        for (CPopup_KELVA *popup : findChildren<CPopup_KELVA *>())
            if (popup->memAPIReady())
                fillSelector(api, popup);
    }
    for (int i = 0; i < PageCount; ++i)
        updateParameterNames(Frames[i]);
    update();
    connectMemAPI();
}

void CommonDetail::connectMemAPI()
{
    IMemAPI *api = memapi();
    if (!api)
        return;
    // The previous notifier is handed back to Create. arpChanged is called at once, so the display
    // shows the current type without waiting for a change.
    m_arpType = CSimpleNotifier_KELVA::Create(*api, this, QStringLiteral("00kCommon/kCommARPType"), 0,
                                              SLOT(arpChanged(int)), m_arpType);
    arpChanged(0);
    m_eqShape = CSimpleNotifier_KELVA::Create(*api, this, QStringLiteral("FCkCommonEQ/kEQShape1"), 0,
                                              SLOT(OnEQShape1Changed(int)), m_eqShape);
    // One notifier per part 0-15 on the same address; a change in any part redraws the single
    // arpeggio switch.
    for (int part = 0; part < 16; ++part)
        m_partArpSw[part] = CSimpleNotifier_KELVA::Create(*api, this,
                                                          QStringLiteral("FEkEditorSwitches/kPartArpeggioSw"), part,
                                                          SLOT(OnPartArpSwChanged(int)), m_partArpSw[part]);
    for (CPopup_KELVA *popup : findChildren<CPopup_KELVA *>()) {
        if (popup->namedAddress().isEmpty())
            continue;
        // The popup rides along as the notifier's user data, which selectorValueChanged casts back
        // to a CPopup_KELVA.
        CSimpleNotifier_KELVA *notifier = CSimpleNotifier_KELVA::Create(
            *api, this, popup->namedAddress(), 0, SLOT(selectorValueChanged(int,CSimpleNotifier*)), nullptr, popup);
        notifier->setAlwaysUpdate(true);
        m_selectorValues.append(notifier);
    }
    // Emits the current multi name once so the name editor starts filled.
    commonNameChanged(0);
}

// The value list holds offsets from the minimum. For example, min 0 and value 37 with 37 missing
// from the list causes a refill, and include then adds 37.
void CommonDetail::selectorValueChanged(int, CSimpleNotifier *notifier)
{
    IMemAPI *api = memapi();
    auto *popup = notifier ? static_cast<CPopup_KELVA *>(notifier->userData()) : nullptr;
    if (!api || !popup || !popup->valueList())
        return;
    double value = 0, min = 0, max = 0;
    bool ok = false;
    popup->getInformation(value, min, max, ok);
    if (ok && !popup->valueList()->contains(int(value) - int(min)))
        fillSelector(api, popup);
}

void CommonDetail::comboSelection(int)
{
    for (int i = 0; i < PageCount; ++i)
        updateParameterNames(Frames[i]);
    update();
}

// Sets each caption to its parameter's display text. A caption whose text is blank hides one knob
// and one slider met after it in this reverse walk. Each flag resets to true after a single
// control.
void CommonDetail::updateParameterNames(QWidget *frame)
{
    IMemAPI *api = memapi();
    if (!frame || !api)
        return;
    bool showKnob = true;
    bool showSlider = true;
    const QObjectList children = frame->children();
    // The walk runs in reverse over the children, so a caption affects the controls that come
    // before it in child order.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QObject *child = *it;
        if (auto *knob = qobject_cast<CDial_KELVA *>(child)) {
            if (showKnob) {
                knob->show();
                knob->process(nullptr, 0, 0);
            } else {
                knob->hide();
            }
            showKnob = true;
        } else if (auto *slider = qobject_cast<CTextSlider_KELVA *>(child)) {
            if (showSlider) {
                slider->show();
                slider->forceUpdate();
            } else {
                slider->hide();
            }
            showSlider = true;
        } else if (auto *label = qobject_cast<QLabel *>(child)) {
            // Only the captions named after their parameter; the others
            // (and the displays) have no name.
            if (label->objectName().isEmpty())
                continue;
            const QString name = label->objectName();
            IMemAPI::TCompleteAddress parsed;
            api->MAPI_parse(parsed, &name);
            // Only the first parsed address names the caption.
            if (parsed.count > 0 && parsed.addresses) {
                const IMemAPI::TSingleAddress_KELVA &a = parsed.addresses[0];
                QString text;
                api->MAPI_getDisplayStringForValue(a.channel, 1, &text, nullptr, 0, 0, a.element, a.param);
                label->setText(text);
                label->setToolTip(text);
                // Text of only spaces counts as blank and hides the controls.
                if (text.trimmed().isEmpty()) {
                    showKnob = false;
                    showSlider = false;
                }
            }
            // The parsed address array is released here, whether or not any address was found.
            delete[] parsed.addresses;
        }
    }
}

// Values 0-1786 show "Preset" with the memory's display name. Values 8192-8447 show user numbers
// 1-256; for example 8192 gives "User 1" and 8447 gives "User 256". Any other value emits nothing,
// so the display keeps its last text.
void CommonDetail::arpChanged(int)
{
    if (!memapi() || !m_arpType)
        return;
    const unsigned v = unsigned(m_arpType->getValue());
    QString text;
    if (v <= 1786) {
        QString name;
        const auto &a = m_arpType->m_address;
        memapi()->MAPI_getDisplayStringForValue(a.channel, 0, &name, nullptr, int(v), 0, a.element, a.param);
        text = QStringLiteral("Preset\n") + name;
    } else if (v >= 8192 && v <= 8447) {
        text = QStringLiteral("User\nUser ") + QString::number(v - 8191);
    } else {
        return;
    }
    emit arpTextChanged(text);
}

void CommonDetail::OnEQShape1Changed(int)
{
    if (!memapi() || !m_eqShape)
        return;
    // Only the controls the knobPairCreated hook found are redrawn; either one may be null.
    if (m_eqFreq1Slider)
        m_eqFreq1Slider->forceUpdate();
    if (m_eqFreq1Knob)
        m_eqFreq1Knob->process(nullptr, 0, 0);
}

void CommonDetail::OnPartArpSwChanged(int)
{
    if (memapi() && m_arpSwitch)
        m_arpSwitch->process(nullptr, 0, 0);
}

// ------------------------------------------------------------------ multi name

void CommonDetail::commonNameChanged(int)
{
    // Characters are read until the first zero, and null notifiers are skipped rather than ending
    // the name. For example 'A', 'B', 0 gives "AB".
    QString name;
    for (CSimpleNotifier_KELVA *n : m_nameChars) {
        if (!n)
            continue;
        const int c = n->getValue();
        if (c == 0)
            break;
        name += QChar(c);
    }
    m_multiName = name;
    emit nameTextChanged(name);
}

void CommonDetail::commonNameEnterPressed()
{
    if (!m_nameEditor)
        return;
    QString text = m_nameEditor->text();
    // The yen sign becomes a backslash before the ASCII check, so it passes while every other
    // character of 128 or above is refused.
    text.replace(QChar(0x00A5), QLatin1Char('\\'));
    for (const QChar c : text) {
        if (c.unicode() >= 128) {
            QMessageBox::warning(this, QApplication::translate("@default", "RX1/RX2 Editor"),
                                 QApplication::translate("@default", "Use the ASCII characters only"));
            // A refused name restores the last name read from memory, and nothing is written.
            m_nameEditor->setText(m_multiName);
            return;
        }
    }
    // Writes all ten slots, padding with zeros; for example "PIANO" fills five characters and five
    // zeros, and characters past the tenth are dropped.
    for (int j = 0; j < NameLength; ++j)
        if (m_nameChars[j])
            m_nameChars[j]->setValue(j < text.size() ? text.at(j).unicode() : 0);
}
