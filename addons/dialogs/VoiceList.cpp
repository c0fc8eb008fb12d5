/*
 * Lists one part's voices by display bank or by category and writes each highlighted voice to the
 * part's program and bank select at once. execute() records the part's current program, LSB and
 * MSB, restores the saved mode, links the session signals, builds the id-keyed data map and fills
 * the combo and the list. setChannel() and a memapi() override must come before it. accept()
 * writes the choice again with force and saves the mode, reject() writes the recorded values back,
 * and execute() ends by scheduling the dialog's own deletion.
 */
#include "addons/dialogs/VoiceList.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"

#include "console/service/SettingsKeys.h"
#include "interfaces/IMemAPI.h"
#include "interfaces/IZantorVoiceData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#if __has_include("addons/dialogs/KListBox.h")
#include "addons/dialogs/KListBox.h"
#endif

namespace {

// Rows of SearchModeComboBox, in the order of BankMode and CategoryMode.
const char *const kSearchModes[] = {"Bank", "Category"};
enum { BankMode = 0, CategoryMode = 1 };

// The part's bank select and program parameters.
struct PartParam
{
    short element = -1;
    short param = -1;
};

// Returns the element and parameter of the first parsed address; both stay -1 when parsing does
// not return Ok or yields no addresses. The array that MAPI_parse fills is released here with
// delete[] in every case.
PartParam parsePartParam(IMemAPI *mem, const char *name)
{
    PartParam p;
    IMemAPI::TCompleteAddress address;
    const QString text = QString::fromLatin1(name);
    if (mem->MAPI_parse(address, &text) == KResult::Ok && address.count > 0 && address.addresses) {
        p.element = address.addresses[0].element;
        p.param = address.addresses[0].param;
    }
    delete[] address.addresses;
    return p;
}

const char kMsb[] = "00kMixPart/kPartBankSelMSB";
const char kLsb[] = "00kMixPart/kPartBankSelLSB";
const char kProgram[] = "00kMixPart/kPartPrgNo";

} // namespace

VoiceList::VoiceList(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setMinimumSize(273, 313);
    setMaximumWidth(300);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(11, 11, 11, 11);
    top->setSpacing(6);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(6);
    SearchModeComboBox = new QComboBox(this);
    SearchModeComboBox->setObjectName(QStringLiteral("SearchModeComboBox"));
    SearchModeComboBox->setCursor(Qt::ArrowCursor);
    boxes->addWidget(SearchModeComboBox);
    BankComboBox = new QComboBox(this);
    BankComboBox->setObjectName(QStringLiteral("BankComboBox"));
    BankComboBox->setCursor(Qt::ArrowCursor);
    BankComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    boxes->addWidget(BankComboBox, 1);
    top->addLayout(boxes);
#if __has_include("addons/dialogs/KListBox.h")
    VoiceListBox = new KListBox(this);
#else
    VoiceListBox = new QListWidget(this);
#endif
    VoiceListBox->setObjectName(QStringLiteral("VoiceListBox"));
    VoiceListBox->setMinimumHeight(200);
    top->addWidget(VoiceListBox);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    AuditionCheckBox = new QCheckBox(this);
    AuditionCheckBox->setObjectName(QStringLiteral("AuditionCheckBox"));
    buttons->addWidget(AuditionCheckBox);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    OKButton->setDefault(true);
    buttons->addWidget(OKButton);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(CancelButton);
    top->addLayout(buttons);
    resize(273, 313);

    languageChange();
    DialogSupport::applyDialogLook(this);

    connect(OKButton, &QPushButton::clicked, this, &VoiceList::accept);
    connect(CancelButton, &QPushButton::clicked, this, &VoiceList::reject);
    // Both combos are connected through activated, which Qt emits only on a user's choice, so the
    // setCurrentIndex calls made while lists are rebuilt never reach selectBank or
    // selectSearchMode.
    connect(BankComboBox, qOverload<int>(&QComboBox::activated), this, &VoiceList::selectBank);
    // Row changes and Monitor toggles both end in setupAudition.
    connect(VoiceListBox, &QListWidget::currentRowChanged, this, &VoiceList::selectVoice);
    connect(AuditionCheckBox, &QCheckBox::stateChanged, this, &VoiceList::selectVoice);
    connect(SearchModeComboBox, qOverload<int>(&QComboBox::activated), this, &VoiceList::selectSearchMode);
}

VoiceList::~VoiceList() = default;

void VoiceList::languageChange()
{
    setWindowTitle(QApplication::translate("VoiceList", "Voice List"));
    AuditionCheckBox->setText(QApplication::translate("VoiceList", "Monitor"));
    OKButton->setText(QApplication::translate("VoiceList", "OK"));
    CancelButton->setText(QApplication::translate("VoiceList", "Cancel"));
}

// The part is used as the channel of every read, write and display-text query, so it must be set
// before execute().
void VoiceList::setChannel(int part)
{
    m_part = part;
}

int VoiceList::searchMode()
{
    return m_searchMode;
}

IZantorVoiceData *VoiceList::voiceData() const
{
    IMemAPI *mem = memapi();
    return mem ? dynamic_cast<IZantorVoiceData *>(mem->MAPI_qself()) : nullptr;
}

// Without a memapi the outputs keep the caller's values, which is why execute() presets them to
// -1.
void VoiceList::getMemAPI(int &program, int &lsb, int &msb)
{
    IMemAPI *mem = memapi();
    if (!mem)
        return;
    const PartParam p = parsePartParam(mem, kProgram);
    const PartParam l = parsePartParam(mem, kLsb);
    const PartParam m = parsePartParam(mem, kMsb);
    program = mem->MAPI_getIndParam(p.element, p.param, short(m_part), false, nullptr);
    lsb = mem->MAPI_getIndParam(l.element, l.param, short(m_part), false, nullptr);
    msb = mem->MAPI_getIndParam(m.element, m.param, short(m_part), false, nullptr);
}

// MSB is written before LSB, and both before the program. Example: moving from voice 3 to voice 4
// of the bank the part already has writes only the program.
void VoiceList::setMemAPI(int program, int lsb, int msb, bool force)
{
    IMemAPI *mem = memapi();
    if (!mem)
        return;
    const PartParam p = parsePartParam(mem, kProgram);
    const PartParam l = parsePartParam(mem, kLsb);
    const PartParam m = parsePartParam(mem, kMsb);
    const short part = short(m_part);
    const int msbNow = mem->MAPI_getIndParam(m.element, m.param, part, false, nullptr);
    const int lsbNow = mem->MAPI_getIndParam(l.element, l.param, part, false, nullptr);
    // Bank select only where it changes (or is asked for); the program always.
    if (force || msbNow != msb || lsbNow != lsb) {
        mem->MAPI_setIndParam(m.element, m.param, part, msb, 0, IMemAPI::PostMarkDirty);
        mem->MAPI_setIndParam(l.element, l.param, part, lsb, 0, IMemAPI::PostMarkDirty);
    }
    mem->MAPI_setIndParam(p.element, p.param, part, program, 0, IMemAPI::PostMarkDirty);
}

// Display banks are walked until nthDisplayBank returns an empty name, so m_bankLsb and m_bankMsb
// are indexed by display bank. Ids count listed voices only, across all banks: with three listed
// voices in bank 0, the first listed voice of bank 1 gets id 3. Without voice data or a memapi
// every map stays empty.
void VoiceList::makeDataMap()
{
    m_bankLsb.clear();
    m_bankMsb.clear();
    m_displayToMemoryBank.clear();
    m_displayBankNames.clear();
    m_voiceOf.clear();
    m_categoryOf.clear();
    m_textOf.clear();
    IZantorVoiceData *voices = voiceData();
    IMemAPI *mem = memapi();
    if (!voices || !mem)
        return;
    int id = 0;
    for (short n = 0;; ++n) {
        short bank = 0, msb = 0, lsb = 0;
        const QString name = voices->nthDisplayBank(n, bank, msb, lsb);
        if (name.isEmpty())
            break;
        m_bankLsb.append(lsb);
        m_bankMsb.append(msb);
        m_displayToMemoryBank.insert(n, bank);
        m_displayBankNames.insert(n, name);
        const QString shortName = voices->shortBankName(msb, lsb);
        for (short v = 0; v < 128; ++v) {
            QString code;
            voices->voiceNameCategory(bank, v, code);
            QString text;
            mem->MAPI_getDisplayStringForValue(short(m_part), 7, &text, nullptr, v, 0, lsb, msb);
            // Skips this number and keeps scanning, whereas BANK_updateList stops at the first
            // empty text.
            if (text.isEmpty())
                continue;
            m_voiceOf.insert(id, qMakePair(int(v), int(n)));
            m_categoryOf.insert(id, code);
            m_textOf.insert(id, shortName + QLatin1Char('-') + text);
            ++id;
        }
    }
}

// Returns the first display bank with this LSB and MSB, or -1 when none has them.
int VoiceList::displayBankOf(int lsb, int msb) const
{
    for (int n = 0; n < m_bankLsb.size(); ++n)
        if (m_bankLsb.at(n) == lsb && m_bankMsb.at(n) == msb)
            return n;
    return -1;
}

void VoiceList::BANK_init()
{
    // QMap iterates its keys in ascending order, so combo row n is display bank n, as
    // setupAudition and accept assume when they index m_bankLsb by the combo's row.
    const QSignalBlocker block(BankComboBox);
    BankComboBox->clear();
    for (auto it = m_displayBankNames.cbegin(); it != m_displayBankNames.cend(); ++it)
        BankComboBox->addItem(it.value());
}

void VoiceList::CATE_init()
{
    const QSignalBlocker block(BankComboBox);
    BankComboBox->clear();
    // The combo row equals the category index that CATE_updateList(id, category) takes.
    for (const Category &c : kCategories)
        BankComboBox->addItem(QApplication::translate("VoiceList", c.name));
}

// The list is filled with its signals blocked, but setCurrentRow runs after the block ends, so the
// highlight reaches setupAudition and writes the voice.
void VoiceList::BANK_updateList(int voice, int lsb, int msb)
{
    const int bank = displayBankOf(lsb, msb);
    // A voice that is not listed falls back to the first voice of the first
    // bank, once: when that one is missing too, the list stays empty.
    const bool isFirstBank = !m_bankLsb.isEmpty() && bank == 0;
    // The retry passes bank 0 and voice 0, which ends the recursion: a second miss only sets OK
    // from the row count. Example: voice 130 lies past the list, falls back to bank 0, voice 0,
    // and an empty bank 0 leaves OK disabled.
    auto fallBack = [&] {
        if (m_bankLsb.isEmpty() || (isFirstBank && voice == 0)) {
            OKButton->setEnabled(VoiceListBox->count() > 0);
            return;
        }
        BANK_updateList(0, m_bankLsb.at(0), m_bankMsb.at(0));
        setupAudition();
    };
    if (bank < 0) {
        fallBack();
        return;
    }
    BankComboBox->setCurrentIndex(bank);
    IMemAPI *mem = memapi();
    {
        const QSignalBlocker block(VoiceListBox);
        VoiceListBox->clear();
        // Row index equals voice number because filling stops at the first empty text.
        for (int v = 0; mem && v < 128; ++v) {
            QString text;
            mem->MAPI_getDisplayStringForValue(short(m_part), 7, &text, nullptr, v, 0, short(lsb), short(msb));
            if (text.isEmpty())
                break;
            VoiceListBox->addItem(text);
        }
    }
    if (voice < 0 || voice >= VoiceListBox->count()) {
        fallBack();
        return;
    }
    VoiceListBox->setCurrentRow(voice);
    OKButton->setEnabled(VoiceListBox->count() > 0);
}

// With no match, including an unknown bank, it returns 0, which is also the id of the first listed
// voice.
int VoiceList::getVoiceID(int voice, int lsb, int msb)
{
    const int bank = displayBankOf(lsb, msb);
    for (auto it = m_voiceOf.cbegin(); it != m_voiceOf.cend(); ++it)
        if (it.value().first == voice && it.value().second == bank)
            return it.key();
    return 0;
}

// The last kCategories entry with the voice's code wins; no match leaves kCategoryCount, which the
// other overload turns into the empty code. Example: a code equal to kCategories[3].code gives
// category 3.
void VoiceList::CATE_updateList(int voice, int lsb, int msb)
{
    const int id = getVoiceID(voice, lsb, msb);
    const QString code = m_categoryOf.value(id);
    int category = kCategoryCount;
    for (int i = 0; i < kCategoryCount; ++i)
        if (code == QLatin1String(kCategories[i].code))
            category = i;
    CATE_updateList(id, category);
}

// m_categoryIds maps each row back to its id, in ascending id order. The row of id is highlighted,
// or row 0 when id is absent; the highlight comes after the signal block and so auditions the
// voice.
void VoiceList::CATE_updateList(int id, int category)
{
    const QString code = category >= 0 && category < kCategoryCount ? QString::fromLatin1(kCategories[category].code)
                                                                     : QString();
    m_categoryIds.clear();
    int current = -1;
    {
        const QSignalBlocker block(VoiceListBox);
        VoiceListBox->clear();
        if (category >= 0 && category < BankComboBox->count())
            BankComboBox->setCurrentIndex(category);
        for (auto it = m_categoryOf.cbegin(); it != m_categoryOf.cend(); ++it) {
            if (it.value() != code)
                continue;
            m_categoryIds.append(it.key());
            VoiceListBox->addItem(m_textOf.value(it.key()));
            if (it.key() == id)
                current = VoiceListBox->count() - 1;
        }
    }
    if (VoiceListBox->count() > 0)
        VoiceListBox->setCurrentRow(current < 0 ? 0 : current);
    OKButton->setEnabled(VoiceListBox->count() > 0);
}

// Returns false when no row is current or the row lies beyond m_categoryIds.
bool VoiceList::CATE_getCurrentVoice(int &voice, int &bank)
{
    const int row = VoiceListBox->currentRow();
    if (row < 0 || row >= m_categoryIds.size())
        return false;
    const QPair<int, int> at = m_voiceOf.value(m_categoryIds.at(row));
    voice = at.first;
    bank = at.second;
    return true;
}

void VoiceList::selectSearchMode(int mode)
{
    if (mode == m_searchMode)
        return;
    m_searchMode = mode;
    if (mode == CategoryMode) {
        // Read before CATE_init clears the combo; in bank mode these are the voice number and the
        // display bank.
        const int voice = VoiceListBox->currentRow();
        const int bank = BankComboBox->currentIndex();
        CATE_init();
        if (bank >= 0 && bank < m_bankLsb.size())
            CATE_updateList(voice, m_bankLsb.at(bank), m_bankMsb.at(bank));
        else
            CATE_updateList(0, 0);
    } else {
        int voice = 0, bank = 0;
        if (!CATE_getCurrentVoice(voice, bank)) {
            voice = 0;
            bank = 0;
        }
        BANK_init();
        if (bank >= 0 && bank < m_bankLsb.size())
            BANK_updateList(voice, m_bankLsb.at(bank), m_bankMsb.at(bank));
        else
            OKButton->setEnabled(false);
    }
}

// index is a category row in category mode and a display bank in bank mode; either way the list
// starts at its first entry.
void VoiceList::selectBank(int index)
{
    if (m_searchMode == CategoryMode)
        CATE_updateList(0, index);
    else if (index >= 0 && index < m_bankLsb.size())
        BANK_updateList(0, m_bankLsb.at(index), m_bankMsb.at(index));
}

void VoiceList::selectVoice(int)
{
    setupAudition();
}

// Writes without force, so bank select is sent only on a change; the Monitor box's state is not
// read.
void VoiceList::setupAudition()
{
    int voice = -1, bank = -1;
    if (m_searchMode == CategoryMode) {
        if (!CATE_getCurrentVoice(voice, bank))
            return;
    } else {
        voice = VoiceListBox->currentRow();
        bank = BankComboBox->currentIndex();
    }
    if (voice < 0 || bank < 0 || bank >= m_bankLsb.size())
        return;
    setMemAPI(voice, m_bankLsb.at(bank), m_bankMsb.at(bank), false);
}

// In category mode with no current row it returns early and the dialog stays open.
void VoiceList::accept()
{
    int voice = -1, bank = -1;
    if (m_searchMode == CategoryMode) {
        if (!CATE_getCurrentVoice(voice, bank))
            return;
    } else {
        voice = VoiceListBox->currentRow();
        bank = BankComboBox->currentIndex();
    }
    if (voice >= 0 && bank >= 0 && bank < m_bankLsb.size())
        setMemAPI(voice, m_bankLsb.at(bank), m_bankMsb.at(bank), true);
    CEditorSettings settings;
    settings.setValue(SettingsKey::VoiceSeachMode, m_searchMode);
    emit deleteVoiceParameterData();
    QDialog::accept();
}

// Force resends bank select together with the recorded program, undoing every audition.
void VoiceList::reject()
{
    setMemAPI(m_initProgram, m_initLsb, m_initMsb, true);
    emit resetVoiceParameterData();
    QDialog::reject();
}

// Each call names a session slot (Qt's prefix 1) and this dialog's signal of the same name (prefix
// 2); on is passed through.
void VoiceList::connectSession(IMemAPI *mem, bool on)
{
    mem->MAPI_slotSignal("1getVoiceParameterData()", this, "2getVoiceParameterData()", on);
    mem->MAPI_slotSignal("1resetVoiceParameterData()", this, "2resetVoiceParameterData()", on);
    mem->MAPI_slotSignal("1deleteVoiceParameterData()", this, "2deleteVoiceParameterData()", on);
}

// The QPointer detects deletion during the nested event loop of exec(). Setting the mode combo's
// index emits no activated, so m_searchMode is assigned directly. Without a memapi the dialog is
// never shown and Rejected is returned; either way it schedules its own deletion, so the caller
// must not use it afterwards.
int VoiceList::execute()
{
    QPointer<VoiceList> alive(this);
    m_initMsb = m_initProgram = m_initLsb = -1;
    getMemAPI(m_initProgram, m_initLsb, m_initMsb);
    SearchModeComboBox->clear();
    for (const char *mode : kSearchModes)
        SearchModeComboBox->addItem(QApplication::translate("VoiceList", mode));
    {
        CEditorSettings settings;
        // The default of 1 is category mode; qBound keeps a stored value within the two modes.
        m_searchMode = qBound(0, settings.value(SettingsKey::VoiceSeachMode, 1).toInt(), 1);
    }
    SearchModeComboBox->setCurrentIndex(m_searchMode);
    int result = QDialog::Rejected;
    if (IMemAPI *mem = memapi()) {
        // The session is linked before getVoiceParameterData is emitted, and the data map is built
        // after it.
        connectSession(mem, true);
        emit getVoiceParameterData();
        makeDataMap();
        // The initial highlight runs setupAudition, which writes the part's own voice back without
        // force.
        if (m_searchMode == CategoryMode) {
            CATE_init();
            CATE_updateList(m_initProgram, m_initLsb, m_initMsb);
        } else {
            BANK_init();
            BANK_updateList(m_initProgram, m_initLsb, m_initMsb);
        }
        AuditionCheckBox->hide();
        result = exec();
        if (alive)
            connectSession(mem, false);
    }
    if (alive)
        deleteLater();
    return result;
}
