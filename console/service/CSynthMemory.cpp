/*
 * Implements the synth memory service on top of two parameter maps that share one bulk port: a
 * multi map, built with CreatePrmCtrl(0), and a voice map, built with CreatePrmCtrl(1).
 * InitDefaultSettings builds and cross-links the two maps, sets up the bank table, and hands that
 * table to the remote surface. Element, channel and param addresses are read and written on the
 * multi map. Each value is converted between the map's MIDI form and a big-endian data form, and
 * the virtual elements are sent to the map's mute, solo, insert and part switches. Voice
 * operations, bulk requests and sends each go to one map. Bulk transfers always start with
 * beginTransfer, and connectReport wires the engine's reports to the caller's object. Document
 * loads and saves go through a CLibraryFile; afterDocumentLoad then brings the edit buffer, the
 * links and the panel in line.
 */
#include "service/CSynthMemory.h"

#include "files/MemMap_LibraryFile.h"

#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"
#include "service/ServiceAddresses.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// Device address of the multi map: element, channel, param as high, middle
// and low byte.
struct Address
{
    // Element, channel and param in that order, the three-byte form every map lookup below passes
    // as a.bytes.
    uchar bytes[3];
    // Each number is cut to its low byte, so callers check fits() first.
    Address(int element, int channel, int param)
        : bytes{uchar(element), uchar(channel), uchar(param)}
    {
    }
    // Numbers outside a byte would alias another parameter's address.
    static bool fits(int element, int channel, int param)
    {
        // Example: element 256 would become byte 0 and silently address element 0, so any number
        // outside 0..255 is refused here.
        return element >= 0 && element <= 0xFF && channel >= 0 && channel <= 0xFF && param >= 0 && param <= 0xFF;
    }
};

// Most significant byte first; for example {0x01, 0x02} with n = 2 gives 258. With n = 4 and the
// top bit set the unsigned result turns negative as an int, and with n above 4 the earliest bytes
// are shifted out.
int readBigEndian(const uchar *bytes, int n)
{
    unsigned value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | bytes[i];
    return int(value);
}

// Fills from the last byte backwards; shifting as unsigned keeps a negative value from smearing
// its sign bit. Example: 258 with n = 2 gives {0x01, 0x02}; with n = 1 only {0x02} is kept.
void writeBigEndian(int value, uchar *bytes, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        bytes[i] = uchar(value & 0xFF);
        value = int(unsigned(value) >> 8);
    }
}

// A function-local static, built on first use (C++ makes that first construction thread-safe); it
// guards the hook below.
QMutex &hookLock()
{
    static QMutex lock;
    return lock;
}

// The replacement for the message box; read and written only under hookLock().
CSynthMemory::MessageBoxHook &hook()
{
    static CSynthMemory::MessageBoxHook h;
    return h;
}

// GUI thread: the message box itself, or the replacement.
void showMessage(QObject *, QString *text)
{
    // The hook is copied under the lock and called after the lock is released, so a hook that
    // calls setMessageBoxHook does not block on the mutex it would otherwise still hold.
    CSynthMemory::MessageBoxHook h;
    {
        QMutexLocker lock(&hookLock());
        h = hook();
    }
    const QString caption = QString::fromLatin1(CSynthMemory::kMessageCaption);
    // A null text still shows a box, with an empty message.
    const QString message = text ? *text : QString();
    // A set hook fully replaces the box; QMessageBox is used only when none is set.
    if (h)
        h(caption, message);
    else
        QMessageBox::critical(nullptr, caption, message);
}

} // namespace

// Reads the voice map for the bank table.
class CSynthMemory::VoiceBankSource : public IVoiceBankSource
{
public:
    // Does not own the map: it is made over m_voice in InitDefaultSettings and must not outlive
    // it.
    explicit VoiceBankSource(CPrmCtrl *voiceMap) : m_map(voiceMap) {}
    int libCategoryCount() const override { return m_map->GetLibCateNum(); }
    void libCategoryInfo(int category, int &libTemplate, int &voiceCount) const override
    {
        // The category info is copied once, and only its template number and voice count are
        // handed out.
        const VCEMEM_CATEGORYINFO info = m_map->GetLibCateInfo(category);
        libTemplate = info.templateNo;
        voiceCount = info.voiceNum;
    }
    QString libItemName(int libTemplate, short category, int row, int voice) const override
    {
        return m_map->GetLibItemName(libTemplate, category, row, voice);
    }
    QString strTblKeyData(unsigned int table, unsigned int value) const override
    {
        return m_map->GetStrTblKeyData(table, value);
    }

private:
    CPrmCtrl *m_map;
};

// The caption of every box that showMessage raises.
const char *const CSynthMemory::kMessageCaption = "RX1/RX2 Velkarn";
// Each of these texts is shown above the load error of the map that failed.
const char *const CSynthMemory::kMultiMapFailed =
    "Failed creating memory map!\n - Check your VOZivudi folder is installed correctly";
const char *const CSynthMemory::kVoiceMapFailed =
    "Failed creating voice memory map!\n - Check your VOZivudi folder is installed correctly";

// The folder the bank table is initialised from in InitDefaultSettings.
QString GetModulePath()
{
    return CPrmCtrl::moduleFolder();
}

// Removes trailing whitespace in place; an empty or all-blank text ends up empty.
void StringTrimRight(QString &text)
{
    while (!text.isEmpty() && text.at(text.size() - 1).isSpace())
        text.chop(1);
}

// An empty hook brings back the plain message box. A box already being raised keeps the hook it
// copied.
void CSynthMemory::setMessageBoxHook(MessageBoxHook h)
{
    QMutexLocker lock(&hookLock());
    hook() = std::move(h);
}

// Never waits and never throws: the message goes to the log and to one of three ways of reaching
// the GUI thread.
void CSynthMemory::report(const char *text, const QString &reason)
{
    // The fixed text says what failed; the map's reason, under it, says
    // which file, section and row to mend. The log keeps the reason too,
    // for a box nobody saw.
    const QString message =
        reason.isEmpty() ? QString::fromLatin1(text) : QString::fromLatin1(text) + QStringLiteral("\n\n") + reason;
    // Logged in every case, even when no box can be shown below.
    qWarning("%s", qPrintable(message));
    // The service is made on a host thread; a box belongs to the GUI thread,
    // and the build goes on without waiting for it to be closed.
    if (NS_Utilities::mainThreadRunning()) {
        // A copy, because showMessage takes a non-const pointer.
        QString shown = message;
        showMessage(nullptr, &shown);
        return;
    }
    // Off the GUI thread, the app server's object runs showMessage through a marshalling event.
    // The text goes on the heap because the call happens later.
    if (QObject *ms = CAppServer::MS()) {
        QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(nullptr, &showMessage, new QString(message)));
        return;
    }
    // Without the app server, a queued lambda on the application object shows the box; it captures
    // its own copy of the message.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [message] {
                QString m = message;
                showMessage(nullptr, &m);
            },
            Qt::QueuedConnection);
        // When none of the three is available, only the log line is left.
        return;
    }
}

// The maps are built during construction; a failed build is reported through report() and is not
// thrown.
CSynthMemory::CSynthMemory(IMemAPI *owner)
    : m_owner(owner)
{
    // m_editBufferCategory is set only after InitDefaultSettings has run.
    InitDefaultSettings();
    m_editBufferCategory = -1;
}

// The flags and m_lastTransmission, which points into one of the maps, are cleared before the maps
// go. The multi map, which holds a pointer to the voice map, is reset first so that pointer never
// outlives its target.
CSynthMemory::~CSynthMemory()
{
    m_multiBuilt = m_voiceBuilt = false;
    m_lastTransmission = nullptr;
    m_multi.reset();
    m_voice.reset();
}

namespace {

// The map's engine and surface take posted events and timers: they live on
// the GUI thread whatever thread builds the map.
void moveToGuiThread(CPrmCtrl *map)
{
    // Qt moves only an object that has no parent, and only from the thread it lives on. Objects
    // that do not meet both rules, or that already live on the GUI thread, are left where they
    // are.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !map)
        return;
    // The bulk engine and the surface attached to the map; either may be null.
    QObject *objects[] = {map->GetBulk(), CRemoteCtrlMng::of(map)};
    for (QObject *o : objects) {
        if (o && o->thread() != app->thread() && o->thread() == QThread::currentThread() && !o->parent())
            o->moveToThread(app->thread());
    }
}

} // namespace

void CSynthMemory::InitDefaultSettings()
{
    if (m_multi) {
        // A reset: the multi map is rebuilt, the voice map kept when it exists.
        m_multiBuilt = m_multi->CreatePrmCtrl(0);
        if (!m_multiBuilt) {
            report(kMultiMapFailed, m_multi->GetLoadError());
            return;
        }
    } else {
        // First build: the port is shared and the surface attached before the move, so
        // CRemoteCtrlMng::of finds the surface and it moves with the engine. Both happen before
        // the map is built.
        m_multi = std::make_unique<CPrmCtrl>(m_owner);
        m_multi->GetBulk()->SharePort(&m_bulkPort);
        // The panel on the remote port edits the multi.
        CRemoteCtrlMng::attach(*m_multi);
        moveToGuiThread(m_multi.get());
        // A failed build returns at once: the voice map, the links, the bank table and
        // m_lastTransmission are left untouched.
        m_multiBuilt = m_multi->CreatePrmCtrl(0);
        if (!m_multiBuilt) {
            report(kMultiMapFailed, m_multi->GetLoadError());
            return;
        }
    }
    // The voice map is built at most once after it succeeds; a failed earlier build is tried again
    // on the next pass.
    if (!m_voiceBuilt) {
        if (!m_voice) {
            m_voice = std::make_unique<CPrmCtrl>(m_owner);
            m_voice->GetBulk()->SharePort(&m_bulkPort);
            moveToGuiThread(m_voice.get());
        }
        m_voiceBuilt = m_voice->CreatePrmCtrl(1);
        if (!m_voiceBuilt) {
            report(kVoiceMapFailed, m_voice->GetLoadError());
            return;
        }
    }
    // The maps are linked both ways only once both have been built.
    m_multi->SetVoiceMap(m_voice.get());
    m_voice->SetLinkedMap(m_multi.get());
    m_voice->SetBoardsAndStyles(false);

    m_multi->ResetLink();

    // The bank table reads the voice map through this source and is initialised again on every
    // pass. The surface receives the table only when the multi map is in remote control mode.
    m_bankSource = std::make_unique<VoiceBankSource>(m_voice.get());
    m_banks.InitSettings(m_bankSource.get(), GetModulePath());
    if (CRemoteCtrlMng *surface = CRemoteCtrlMng::of(m_multi.get()); surface && m_multi->IsRemoteCtrlMode())
        surface->SetVoiceBanks(&m_banks);

    // Categories whose voices the voice map keeps as initial data only.
    const int categories = m_multi->GetLibCateNum();
    // The count and voice numbers come from the multi map, while GetBankType reads the voice map.
    // Only categories of bank type 2 have their voices initialised.
    for (int c = 0; c < categories; ++c) {
        if (GetBankType(c) != 2)
            continue;
        const int voices = m_multi->GetLibCateInfo(c).voiceNum;
        for (int v = 0; v < voices; ++v)
            m_voice->InitVoice(short(c), short(v));
    }
    // Until a send names another map, the multi map counts as the last one that transmitted.
    m_lastTransmission = m_multi.get();
}

// ---------------------------------------------------------------- values

int CSynthMemory::GetIndParam(int element, int channel, int param)
{
    // Virtual elements are answered from the map's switch states as 0 or 1, not from memory. Real
    // parameters are fetched in MIDI form, converted to data form of the same size and read
    // big-endian; for example size 2 holding {0x01, 0x00} gives 256.
    CPrmCtrl *map = multiMap();
    if (isVirtual(element)) {
        if (!map)
            return 0;
        if (element == ServiceAddress::kPartSwitchElement)
            return map->IsPartSwitchStatus(channel, param) ? 1 : 0;
        switch (param) {
        case ServiceAddress::kMuteParam:
            return map->IsMuteStatus(channel) ? 1 : 0;
        case ServiceAddress::kSoloParam:
            return map->IsSoloStatus(channel) ? 1 : 0;
        case ServiceAddress::kInsertParam:
            return map->IsInsertStatus(channel) ? 1 : 0;
        default:
            return 0;
        }
    }
    // A missing map, an address outside a byte or an unknown parameter all give 0, the same as a
    // real value of 0.
    if (!map || !Address::fits(element, channel, param))
        return 0;
    Address a(element, channel, param);
    uchar *midi = nullptr;
    uchar size = 0;
    if (!map->GetData(0, a.bytes, midi, size) || !midi || size == 0)
        return 0;
    std::vector<uchar> data(size, 0);
    if (!map->MidiToData(0, a.bytes, midi, data.data()))
        return 0;
    return readBigEndian(data.data(), size);
}

namespace {

// A parameter's minimum or maximum in data form; 0 when the address is no
// parameter of the multi map.
int limitInDataForm(CPrmCtrl *map, int element, int channel, int param, bool maximum)
{
    // PRMINFO supplies the data length and the limits in MIDI form; the chosen limit is converted
    // to data form and read big-endian.
    if (!map || !Address::fits(element, channel, param))
        return 0;
    Address a(element, channel, param);
    PRMINFO info;
    if (!map->GetPrmInfo(0, a.bytes, info) || info.length == 0)
        return 0;
    std::vector<uchar> data(info.length, 0);
    const bool ok = maximum ? map->MidiToDataMax(0, a.bytes, info.maximum, data.data())
                            : map->MidiToDataMin(0, a.bytes, info.minimum, data.data());
    return ok ? readBigEndian(data.data(), info.length) : 0;
}

} // namespace

int CSynthMemory::GetIndParamMin(int element, int channel, int param)
{
    // Virtual elements are on/off switches, so their range is 0..1.
    if (isVirtual(element))
        return 0;
    return limitInDataForm(multiMap(), element, channel, param, false);
}

int CSynthMemory::GetIndParamMax(int element, int channel, int param)
{
    if (isVirtual(element))
        return 1;
    return limitInDataForm(multiMap(), element, channel, param, true);
}

// For virtual elements, any non-zero value means on. An unknown param of a virtual element changes
// nothing and still returns true.
bool CSynthMemory::SetIndParamAndDirty(int element, int channel, int param, int value, unsigned int flags)
{
    if (!isVirtual(element))
        return SetIndParamAndDirtyInternal(element, channel, param, value, flags);
    CPrmCtrl *map = multiMap();
    if (!map)
        return false;
    const bool on = value != 0;
    if (element == ServiceAddress::kPartSwitchElement) {
        map->SetPartSwitchStatus(channel, param, on);
        return true;
    }
    switch (param) {
    case ServiceAddress::kMuteParam:
        map->SetMuteStatus(channel, on, true);
        break;
    case ServiceAddress::kSoloParam:
        map->SetSoloStatus(channel, on, true);
        break;
    case ServiceAddress::kInsertParam:
        // The map refuses a fourth part on the insert switch; the writer
        // learns it.
        return map->SetInsertStatus(channel, on);
    default:
        break;
    }
    return true;
}

// The value is written big-endian into info.length bytes, converted to MIDI form and stored with
// the low byte of flags. Example: 300 with length 2 becomes {0x01, 0x2C} before conversion.
bool CSynthMemory::SetIndParamAndDirtyInternal(int element, int channel, int param, int value, unsigned int flags)
{
    CPrmCtrl *map = multiMap();
    if (!map || !Address::fits(element, channel, param))
        return false;
    Address a(element, channel, param);
    PRMINFO info;
    if (!map->GetPrmInfo(0, a.bytes, info) || info.length == 0)
        return false;
    std::vector<uchar> bytes(info.length, 0);
    writeBigEndian(value, bytes.data(), info.length);
    std::vector<uchar> midi(info.length, 0);
    if (!map->DataToMidi(0, a.bytes, bytes.data(), midi.data()))
        return false;
    bool linked = false;
    if (!map->SetData(0, a.bytes, midi.data(), linked, LINK_ON, MIDI_ON, false, uchar(flags & 0xFF)))
        return false;
    // The value stays written even when this link step fails and false is returned.
    if (linked && !map->ResetLink(0, a.bytes, midi.data(), info.length, info.linkIndex))
        return false;
    // A part's voice number takes the voice's settings into the part.
    map->CheckTriggerAddres(0, a.bytes, 3, info.length, midi.data(), false);
    return true;
}

// Virtual elements keep no dirty flag, so marking one always succeeds.
bool CSynthMemory::SetIndParamDirty(int element, int channel, int param, unsigned int flags)
{
    if (isVirtual(element))
        return true;
    CPrmCtrl *map = multiMap();
    if (!map || !Address::fits(element, channel, param))
        return false;
    Address a(element, channel, param);
    return map->SetParamDirtyFlag(0, a.bytes, uchar(flags & 0xFF));
}

// Virtual blocks always report all bits set; real blocks report the map's flag as all bits or
// none.
unsigned int CSynthMemory::GetParamDirtyFlag(int block, int index) const
{
    if (isVirtual(block))
        return 0xFFFFFFFFu;
    CPrmCtrl *map = multiMap();
    if (!map || block < 0)
        return 0;
    return map->GetParamDirtyFlag(uint(block), index) ? 0xFFFFFFFFu : 0;
}

// Reads one flag byte from a caller's array, which must hold index; a null array or a negative
// index gives 0.
unsigned char CSynthMemory::GetParamDirtyFlag(int index, const unsigned char *flags)
{
    return flags && index >= 0 ? flags[index] : 0;
}

int CSynthMemory::GetBlkAndParamDirtyFlag(int block, unsigned char &blockFlags, unsigned char *&paramFlags) const
{
    // The outputs are reset first, so a missing map or a negative block leaves 0 and null.
    blockFlags = 0;
    paramFlags = nullptr;
    CPrmCtrl *map = multiMap();
    if (map && block >= 0)
        map->GetBlkAndParamDirtyFlag(uint(block), blockFlags, paramFlags);
    // The map keeps no dirty records.
    return 0;
}

int CSynthMemory::GetNumElements() const
{
    CPrmCtrl *map = multiMap();
    return map ? map->GetBlkCount() : 0;
}

int CSynthMemory::GetNumParams(int block) const
{
    CPrmCtrl *map = multiMap();
    // Any block outside the map's range has no params.
    if (!map || block < 0 || block >= map->GetBlkCount())
        return 0;
    return map->GetBlkParamCount(uint(block));
}

bool CSynthMemory::GetParamAddress(int block, int index, unsigned char *address) const
{
    CPrmCtrl *map = multiMap();
    // A null buffer or a block outside the map's range is refused before the map is asked.
    if (!map || !address || block < 0 || block >= map->GetBlkCount())
        return false;
    return map->GetParamAddress(unsigned(block), index, address);
}

bool CSynthMemory::GetWidgetWindowState(int element, int channel, int param, bool &shown, bool &enabled)
{
    // Set before any check, so even a false return leaves enabled equal to the compare mode.
    enabled = m_compareMode;
    if (element == ServiceAddress::kPartSwitchElement && param == ServiceAddress::kStandInSwitch) {
        element = ServiceAddress::kPartElement;
        param = ServiceAddress::kStandInParam;
    }
    CPrmCtrl *map = multiMap();
    if (!map || !Address::fits(element, channel, param))
        return false;
    Address a(element, channel, param);
    PRMINFO info;
    if (!map->GetPrmInfo(0, a.bytes, info))
        return false;
    // A display style of 0xFFFF marks a parameter that is not shown.
    shown = quint16(info.dispStyle) != 0xFFFF;
    return true;
}

// ---------------------------------------------------------------- texts

bool CSynthMemory::GetDisplayString(int element, int channel, int param, QString &text, int value)
{
    CPrmCtrl *map = multiMap();
    if (!map || !Address::fits(element, channel, param))
        return false;
    Address a(element, channel, param);
    PRMINFO info;
    if (!map->GetPrmInfo(0, a.bytes, info) || info.length == 0)
        return false;
    // The parameter is looked up once: its texts are asked for by the
    // thousand when a type list is filled.
    uchar data[256];
    // The value is turned into data form of the parameter's length, the same big-endian form
    // GetIndParam returns.
    writeBigEndian(value, data, info.length);
    QString shown;
    if (!map->GetValToStr(info, data, shown))
        return false;
    // As a token buffer holds it: Latin-1, cut to its size and at a 0 byte.
    text = QString::fromLatin1(shown.toLatin1().left(CIniFileJob::TokenBufferSize - 1).constData());
    return true;
}

bool CSynthMemory::GetParameterNameString(int element, int channel, int param, QString &text)
{
    CPrmCtrl *map = multiMap();
    if (!map || !Address::fits(element, channel, param))
        return false;
    Address a(element, channel, param);
    PRMINFO info;
    if (!map->GetPrmInfo(0, a.bytes, info))
        return false;
    // Names in the blank-names range are blanked while that channel's blank switch reads 1.
    const bool blanked = element == ServiceAddress::kBlankNamesElement && param <= ServiceAddress::kBlankNamesLastParam
        && GetIndParam(ServiceAddress::kBlankNamesSwitchElement, channel, ServiceAddress::kBlankNamesSwitchParam) == 1;
    if (quint16(info.dispStyle) == 0xFFFF || blanked)
        text.clear();
    else
        text = info.name.trimmed();
    return true;
}

// The part's bank select pair as data-form values of the part element; always reports success.
bool CSynthMemory::partBank(int part, int &msb, int &lsb)
{
    msb = GetIndParam(ServiceAddress::kPartElement, part, ServiceAddress::kPartBankMsbParam);
    lsb = GetIndParam(ServiceAddress::kPartElement, part, ServiceAddress::kPartBankLsbParam);
    return true;
}

// Voice texts follow the bank the part currently selects, looked up in the bank table.
bool CSynthMemory::GetVoiceNameString(int part, int voice, QString &text)
{
    int msb = 0, lsb = 0;
    partBank(part, msb, lsb);
    return m_banks.GetVoiceName(msb, lsb, voice, text);
}

bool CSynthMemory::GetVoiceShortNameString(int part, int voice, QString &text)
{
    int msb = 0, lsb = 0;
    partBank(part, msb, lsb);
    return m_banks.GetVoiceNameShort(msb, lsb, voice, text);
}

bool CSynthMemory::GetBankNameString(int part, QString &text)
{
    int msb = 0, lsb = 0, row = 0;
    partBank(part, msb, lsb);
    return m_banks.GetBankNameID(msb, lsb, text, row);
}

bool CSynthMemory::GetBankTableID(int part, int &id)
{
    int msb = 0, lsb = 0;
    partBank(part, msb, lsb);
    return m_banks.GetBankTableID(msb, lsb, id);
}

// The part argument is not read: the given pair chooses the bank.
bool CSynthMemory::GetVoiceNameString(int, int voice, int msb, int lsb, QString &text)
{
    return m_banks.GetVoiceName(msb, lsb, voice, text);
}

bool CSynthMemory::GetShortBankName(int msb, int lsb, QString &text)
{
    int row = 0;
    return m_banks.GetBankNameID(msb, lsb, text, row);
}

// For a bank of type 0, the long name replaces the short one whenever the voice map exists.
bool CSynthMemory::GetDisplayBankInfo(int row, QString &name, int &type, int &msb, int &lsb, int &tableId)
{
    QString longName;
    if (!m_banks.GetBankByID(row, type, msb, lsb, name, longName, &tableId))
        return false;
    if (type == 0 && voiceMap())
        name = longName;
    return true;
}

bool CSynthMemory::GetVoiceBulkReceiveName(int index, QString &text) const
{
    // Cleared first, so a false return leaves an empty text.
    text.clear();
    CPrmCtrl *map = voiceMap();
    if (!map || index < 0 || index >= map->GetBulkReqCategorySize())
        return false;
    text = map->GetBulkReqCategoryName(index);
    return true;
}

bool CSynthMemory::GetVoiceBulkSendName(int index, QString &text) const
{
    text.clear();
    CPrmCtrl *map = voiceMap();
    if (!map || index < 0 || index >= map->GetBulkOutCategorySize())
        return false;
    text = map->GetBulkOutCategoryName(index);
    return true;
}

// ---------------------------------------------------------------- voice memory

int CSynthMemory::GetBankType(int category) const
{
    // -1 for an unknown category or a missing voice map. InitDefaultSettings uses the value 2, and
    // sendEditBufferBulk matches against it.
    CPrmCtrl *map = voiceMap();
    if (!map || category < 0 || category >= map->GetLibCateNum())
        return -1;
    return map->GetLibCateInfoAll(category).cateNum1;
}

bool CSynthMemory::IsBankEditable(int category) const
{
    CPrmCtrl *map = voiceMap();
    if (!map || category < 0 || category >= map->GetLibCateNum())
        return false;
    return map->GetLibCateInfo(category).edit != 0;
}

// Always true: an unknown category just gives an empty text.
bool CSynthMemory::GetBankName(int category, QString &text) const
{
    text.clear();
    CPrmCtrl *map = voiceMap();
    if (map && category >= 0 && category < map->GetLibCateNum())
        text = map->GetLibCateInfoAll(category).name;
    return true;
}

bool CSynthMemory::GetVoiceNameInBank(int category, int voice, QString &text)
{
    CPrmCtrl *map = voiceMap();
    if (!map || category < 0 || category >= map->GetLibCateNum() || voice < 0)
        return false;
    const VCEMEM_CATEGORYINFO info = map->GetLibCateInfo(category);
    if (voice >= info.voiceNum)
        return false;
    text.clear();
    // Rows 1, 2 and 0 are joined in that order, each followed by a blank, so for rows "A", "B",
    // "C" the text is "B C A " with a trailing space.
    for (int row : {1, 2, 0})
        text += map->GetLibItemName(info.templateNo, short(category), row, voice) + QLatin1Char(' ');
    return true;
}

bool CSynthMemory::GetVoiceNameInBank(int category, int voice, QString &name, QString &categoryText)
{
    CPrmCtrl *map = voiceMap();
    if (!map || category < 0 || category >= map->GetLibCateNum() || voice < 0)
        return false;
    const VCEMEM_CATEGORYINFO info = map->GetLibCateInfo(category);
    if (voice >= info.voiceNum)
        return false;
    // Row 0 gives the name and row 2 the category text.
    name = map->GetLibItemName(info.templateNo, short(category), 0, voice);
    categoryText = map->GetLibItemName(info.templateNo, short(category), 2, voice);
    return true;
}

namespace {

// The range check shared by the voice operations below: a known category and a voice below its
// voice count.
bool voiceInCategory(CPrmCtrl *map, int category, int voice)
{
    return map && category >= 0 && category < map->GetLibCateNum() && voice >= 0
        && voice < map->GetLibCateInfo(category).voiceNum;
}

} // namespace

bool CSynthMemory::SetVoiceName(int category, int voice, const QString &name)
{
    CPrmCtrl *map = voiceMap();
    return voiceInCategory(map, category, voice) && map->SetVoiceName(short(category), short(voice), name);
}

bool CSynthMemory::InitVoice(int category, int voice)
{
    CPrmCtrl *map = voiceMap();
    return voiceInCategory(map, category, voice) && map->InitVoice(short(category), short(voice));
}

bool CSynthMemory::CopyEditBufferToVoice(int category, int voice)
{
    CPrmCtrl *map = voiceMap();
    return voiceInCategory(map, category, voice) && map->CopyFromEditBuff(short(category), short(voice));
}

bool CSynthMemory::CopyVoiceToEditBuffer(int category, int voice)
{
    CPrmCtrl *map = voiceMap();
    if (!voiceInCategory(map, category, voice) || !map->CopyToEditBuff(short(category), short(voice), false))
        return false;
    // After a successful copy the engine records the bank type, category and voice the edit buffer
    // came from.
    map->GetBulk()->SetEditBufferSource(short(GetBankType(category)), ushort(category), short(voice));
    return true;
}

bool CSynthMemory::MoveVoicesInBank(int category, int first, int last, int target)
{
    CPrmCtrl *map = voiceMap();
    if (!map || category < 0 || category >= map->GetLibCateNum() || first < 0 || last < first || target < 0)
        return false;
    const int voices = map->GetLibCateInfo(category).voiceNum;
    const int count = last - first + 1;
    // The moved block and its target must both fit in the category. Example: 64 voices, voices
    // 10..12 (count 3): target 61 is accepted, target 62 is refused since 62 + 3 > 64.
    if (last >= voices || target + count > voices)
        return false;
    return map->MoveLibItem(category, first, target, count);
}

const unsigned char *CSynthMemory::GetInitVoiceData(int category, int &size)
{
    size = 0;
    CPrmCtrl *map = voiceMap();
    if (!voiceInCategory(map, category, 0))
        return nullptr;
    // The size is taken from voice 0, so the category needs at least one voice.
    map->GetVoiceMem(short(category), 0, &size);
    return map->GetInitVoiceData(short(category));
}

bool CSynthMemory::GetDataForClipboard(int category, int first, int last, QByteArray &bytes)
{
    CPrmCtrl *map = voiceMap();
    if (last < first || !voiceInCategory(map, category, first) || !voiceInCategory(map, category, last))
        return false;
    int size = 0;
    if (!map->GetVoiceMem(short(category), short(first), &size) || size <= 0)
        return false;
    QByteArray record;
    record.reserve(4 + (last - first + 1) * size);
    // Record layout: 'u', then category, first and last voice as single bytes, then each voice's
    // memory. Example: three voices of 100 bytes give 304 bytes.
    record.append('u').append(char(category)).append(char(first)).append(char(last));
    for (int v = first; v <= last; ++v) {
        int voiceSize = 0;
        const uchar *data = map->GetVoiceMem(short(category), short(v), &voiceSize);
        // Every voice must be the size of the first; otherwise false is returned and bytes is left
        // unchanged.
        if (!data || voiceSize != size)
            return false;
        record.append(reinterpret_cast<const char *>(data), size);
    }
    bytes = record;
    return true;
}

bool CSynthMemory::SetDataFromClipboard(int category, int voice, const QByteArray &bytes)
{
    CPrmCtrl *map = voiceMap();
    if (bytes.size() < 4 || bytes.at(0) != 'u' || !voiceInCategory(map, category, voice))
        return false;
    int size = 0;
    if (!map->GetVoiceMem(short(category), short(voice), &size) || size <= 0)
        return false;
    // The voice numbers travel as signed bytes.
    const int first = qint8(bytes.at(2));
    const int last = qint8(bytes.at(3));
    if (first > last)
        return false;
    const qsizetype count = last - first + 1;
    // The record must hold exactly count voices of the target category's voice size.
    if (bytes.size() != 4 + count * size)
        return false;
    const int voices = map->GetLibCateInfo(category).voiceNum;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData()) + 4;
    // Voices are copied from the given voice onwards; any that would pass the category's end are
    // dropped and true is still returned. Example: first 5, last 7, target voice 62 of 64 fills 62
    // and 63 only.
    for (qsizetype i = 0; i < count && voice + i < voices; ++i)
        map->CopyVoiceMem(short(category), data + i * size, short(category), short(voice + i));
    return true;
}

// ---------------------------------------------------------------- MIDI

void CSynthMemory::SetMIDI(TMIDIProxyInOut *proxy, int port)
{
    // Both maps send and receive through the same proxy and port.
    if (CPrmCtrl *map = multiMap())
        map->SetMIDI(proxy, port);
    if (CPrmCtrl *map = voiceMap())
        map->SetMIDI(proxy, port);
}

void CSynthMemory::setDeviceID(int id)
{
    // Only the low byte of the id is used.
    if (CPrmCtrl *map = multiMap())
        map->SetDeviceNum(uchar(id & 0xFF));
    if (CPrmCtrl *map = voiceMap())
        map->SetDeviceNum(uchar(id & 0xFF));
}

// The same message goes to both engines; each engine decides whether it is meant for it.
void CSynthMemory::parseBulkResponse(const unsigned char *data, int length, bool prependF0)
{
    CPrmCtrl *multi = multiMap();
    CPrmCtrl *voice = voiceMap();
    if (!multi || !voice || !data || length <= 0)
        return;
    // Data bytes of a system-exclusive message never reach F0, so a message
    // that starts with it already has its status byte.
    if (prependF0 && data[0] != 0xF0) {
        std::vector<unsigned char> message;
        message.reserve(size_t(length) + 1);
        message.push_back(0xF0);
        message.insert(message.end(), data, data + length);
        multi->GetBulk()->MidiRecieve(message.data(), int(message.size()));
        voice->GetBulk()->MidiRecieve(message.data(), int(message.size()));
        return;
    }
    multi->GetBulk()->MidiRecieve(data, length);
    voice->GetBulk()->MidiRecieve(data, length);
}

void CSynthMemory::parseRemoteControl(const unsigned char *data, int length, bool, unsigned char **changed)
{
    // Cleared first, so the caller sees null unless the surface sets it.
    if (changed)
        *changed = nullptr;
    CPrmCtrl *multi = multiMap();
    if (!multi || !multi->IsRemoteCtrlMode())
        return;
    // At most three bytes are taken and the rest stay 0; for example a two-byte message arrives
    // with a third byte of 0.
    unsigned char bytes[3] = {0, 0, 0};
    for (int i = 0; data && i < length && i < 3; ++i)
        bytes[i] = data[i];
    if (CRemoteCtrlMng *surface = CRemoteCtrlMng::of(multi))
        surface->SetReceiveMsg(bytes[0], bytes[1], bytes[2], true, changed);
}

// ---------------------------------------------------------------- bulk starters

namespace {

// Each pair holds the Qt SIGNAL and SLOT string forms: a leading '2' marks the bulk engine's
// signal and a leading '1' marks the receiver's slot.
const char *const kRcvProgress[2] = {"2bulkRcvProgressChanged(int)", "1onRcvProgressChanged(int)"};
const char *const kRcvError[2] = {"2bulkRcvErrorOccurred(int)", "1OnRcvErrorOccured(int)"};
const char *const kRcvBulk[2] = {"2bulkRecieved()", "1onRcvBulk()"};
const char *const kSendProgress[2] = {"2bulkSendProgressChanged(int, int)", "1onSendProgressChanged(int, int)"};
const char *const kIdentity[2] = {"2identityReplyRecieved()", "1onRcvIdentityReply()"};
const char *const kEnded[2] = {"2bulkTransferEnded(int)", "1onBulkTransferEnded(int)"};

void connectReport(CPrmCtrl *map, const char *const pair[2], QObject *receiver)
{
    // A null map or receiver connects nothing.
    if (map && receiver)
        map->GetBulk()->ConnectReceiver(pair[0], receiver, pair[1]);
}

void connectReceive(CPrmCtrl *map, QObject *receiver)
{
    connectReport(map, kRcvProgress, receiver);
    connectReport(map, kRcvError, receiver);
    connectReport(map, kRcvBulk, receiver);
}

// A transfer of map for receiver begins: one that another receiver left open
// ends first. A receiver that follows the ends of its transfers (the session
// object, for its dialogs; the recall, for a port that refused a message) is
// told this one's.
void beginTransfer(CPrmCtrl *map, QObject *receiver)
{
    map->GetBulk()->BeginTransfer(receiver);
    // kEnded[1] + 1 skips the slot marker '1', because indexOfSlot takes the bare signature. The
    // end report is connected only when the receiver has that slot.
    if (receiver && receiver->metaObject()->indexOfSlot(kEnded[1] + 1) >= 0)
        connectReport(map, kEnded, receiver);
}

} // namespace

void CSynthMemory::requestPresetVoiceBulk(QObject *receiver, int interval)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return;
    // In every request below, the request goes out last, after its reports are connected.
    beginTransfer(map, receiver);
    connectReceive(map, receiver);
    map->GetBulk()->PresetBulkReq(0, interval);
}

void CSynthMemory::requestMultiBulk(QObject *receiver, int interval)
{
    CPrmCtrl *map = multiMap();
    if (!map)
        return;
    beginTransfer(map, receiver);
    // The stored multi is what the dumps fill; it starts as the edit buffer.
    map->CopyFromEditBuff(0, 0);
    connectReport(map, kRcvProgress, receiver);
    connectReport(map, kRcvError, receiver);
    // Solo and mute are reset after the edit buffer is copied and before the bulk-received report
    // is connected.
    map->ResetSoloMuteMode();
    connectReport(map, kRcvBulk, receiver);
    map->GetBulk()->MultiReq(interval);
}

void CSynthMemory::requestEditBuffBulk(QObject *receiver, int interval)
{
    CPrmCtrl *map = multiMap();
    if (!map)
        return;
    beginTransfer(map, receiver);
    connectReceive(map, receiver);
    map->GetBulk()->ZantorEditBuffBulkReq(interval);
}

void CSynthMemory::requestUserVoiceBulk(int category, QObject *receiver, int interval)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return;
    beginTransfer(map, receiver);
    connectReceive(map, receiver);
    map->GetBulk()->BulkReq(category, interval);
}

void CSynthMemory::sendMultiBulk(QObject *receiver)
{
    CPrmCtrl *map = multiMap();
    if (!map)
        return;
    // The edit buffer is copied into the stored multi, so the send carries the current edits;
    // m_lastTransmission records which map sent last.
    beginTransfer(map, receiver);
    connectReport(map, kSendProgress, receiver);
    map->CopyFromEditBuff(0, 0);
    m_lastTransmission = map;
    map->GetBulk()->BulkOutMulti();
}

void CSynthMemory::sendUserVoiceBulk(int category, QObject *receiver)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return;
    beginTransfer(map, receiver);
    connectReport(map, kSendProgress, receiver);
    m_lastTransmission = map;
    map->GetBulk()->BulkOutCategory(category, 0);
}

void CSynthMemory::sendMultipleBulkHeader(QObject *receiver)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return;
    beginTransfer(map, receiver);
    m_lastTransmission = map;
    // Only the transfer is begun here; no progress report is connected for the header.
    map->GetBulk()->BulkOutMultipleBulkHeader();
}

void CSynthMemory::sendMultipleBulkFooter(QObject *receiver)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return;
    beginTransfer(map, receiver);
    connectReport(map, kSendProgress, receiver);
    m_lastTransmission = map;
    map->GetBulk()->BulkOutMultipleBulkFooter();
}

void CSynthMemory::sendIdentityReqBulk(QObject *receiver)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return;
    // No transfer is begun here: the receiver is handed straight to the identity request.
    connectReport(map, kIdentity, receiver);
    m_lastTransmission = map;
    map->GetBulk()->IdentityReq(receiver);
}

bool CSynthMemory::BulkDumpVoice(int category, int voice, QObject *receiver)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return false;
    beginTransfer(map, receiver);
    connectReport(map, kSendProgress, receiver);
    m_lastTransmission = map;
    map->GetBulk()->BulkOutLibVce(short(category), short(voice));
    return true;
}

bool CSynthMemory::BulkDumpEditBuffer(QObject *receiver, int category)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return false;
    beginTransfer(map, receiver);
    connectReport(map, kSendProgress, receiver);
    m_lastTransmission = map;
    // The category's bank type goes along with the category itself.
    map->GetBulk()->BulkOutEditBufVce(short(GetBankType(category)), 0, 0, category);
    return true;
}

bool CSynthMemory::sendEditBufferBulk(QObject *receiver)
{
    CPrmCtrl *map = voiceMap();
    if (!map)
        return false;
    // A negative category id counts as 0. The first category of that bank type is used; for
    // example id 3 with types {2, 3, 3} sends as category 1.
    const int id = std::max(0, map->GetBulk()->GetEditBuffCategory());
    const int categories = map->GetLibCateNum();
    for (int c = 0; c < categories; ++c) {
        if (GetBankType(c) == id)
            return BulkDumpEditBuffer(receiver, c);
    }
    // No category of that kind: sending it as some other category's voice
    // would put it where the instrument does not expect it.
    return false;
}

void CSynthMemory::stopBulkRequest(BulkTransferEnd how)
{
    // A null party means every transfer, of both engines.
    stopEngines(nullptr, [how](CBulk *engine) { engine->StopRequests(how); });
}

void CSynthMemory::stopBulkRequestOf(const QObject *party)
{
    // A null party is ignored here rather than being taken as every party.
    if (party)
        stopEngines(party, [party](CBulk *engine) { engine->StopTransferOf(party); });
}

template <class Stop>
void CSynthMemory::stopEngines(const QObject *party, Stop stop)
{
    // When neither map exists, the loops below do nothing.
    CPrmCtrl *const maps[] = {m_multi.get(), m_voice.get()};
    // Held across the stops of both engines (both maps take the service's
    // lock): no receive or pacing step of either comes between them.
    MapMemoryLock lock(m_multi ? m_multi.get() : m_voice.get());
    // Every engine drops what it holds for the shared port (party's, or
    // every one) before either stops: the first stop closes its frame and
    // lets the port go, and a request the other engine still held would go
    // out then, to the old port or, after a change of ports, to the new one.
    for (CPrmCtrl *map : maps)
        if (map)
            map->GetBulk()->DropHeldRequests(party);
    for (CPrmCtrl *map : maps)
        if (map)
            stop(map->GetBulk());
}

bool CSynthMemory::continueBulkSendOf(const QObject *party)
{
    // The multi map first.
    bool more = false;
    // Both engines are always asked.
    if (CPrmCtrl *multi = multiMap())
        more = multi->GetBulk()->ContinueSendOf(party) != 0;
    // The call stands left of ||, so a true result from the multi engine never short-circuits it.
    if (CPrmCtrl *voice = voiceMap())
        more = (voice->GetBulk()->ContinueSendOf(party) != 0) || more;
    return more;
}

// ---------------------------------------------------------------- session object hooks

bool CSynthMemory::connectRemoteNotifier(QObject *receiver, const char *slot)
{
    // Works only with a surface and remote control mode. The signal is given in Qt's SIGNAL string
    // form.
    CPrmCtrl *map = multiMap();
    CRemoteCtrlMng *surface = CRemoteCtrlMng::of(map);
    if (!surface || !receiver || !slot || !map->IsRemoteCtrlMode())
        return false;
    // The surface may ask from any thread; the receiver hands the request to
    // its own thread itself.
    return bool(QObject::connect(surface, "2openGuiWindow(int,int,int)", receiver, slot,
                                 Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection)));
}

void CSynthMemory::getVoiceParameterData()
{
    // Copies the multi map's temporary voice buffer into m_tempVoiceParams.
    if (CPrmCtrl *map = multiMap())
        map->GetVceMem()->CopyTempBuff(0, &m_tempVoiceParams);
}

void CSynthMemory::resetVoiceParameterData()
{
    CPrmCtrl *map = multiMap();
    if (!map)
        return;
    // A saved copy is written back once and then dropped; without one nothing is restored.
    if (!m_tempVoiceParams.isEmpty())
        map->GetVceMem()->CopyToTempBuff(0, &m_tempVoiceParams);
    m_tempVoiceParams.clear();
    // For each of the 16 parts, voice reset is set on the map before that part's program parameter
    // is read.
    for (int part = 0; part < 16; ++part) {
        map->SetVoiceReset(true);
        uchar address[3] = {PartAddress::Block, uchar(part), PartAddress::Program};
        uchar *data = nullptr;
        uchar size = 0;
        map->GetData(0, address, data, size);
    }
}

void CSynthMemory::deleteVoiceParameterData()
{
    m_tempVoiceParams.clear();
}

// ---------------------------------------------------------------- documents and the saved session

namespace {

void setError(QString *error, const QString &text)
{
    // A null error pointer is allowed.
    if (error)
        *error = text;
}

} // namespace

void CSynthMemory::afterDocumentLoad(bool muteSoloCarried, bool clearIrrelevant)
{
    CPrmCtrl *multi = multiMap();
    if (!multi)
        return;
    // The loaded stored multi is copied into the edit buffer first, so the links and the panel
    // refresh work on it.
    multi->CopyToEditBuff(0, 0, false);
    multi->ResetLink();
    if (multi->IsRemoteCtrlMode())
        multi->GetRemoteCtrlMng()->Refresh(15);
    // A document that carried its solo and mute keeps them; otherwise they are reset.
    if (!muteSoloCarried)
        multi->ResetSoloMuteMode();
    // Only loadFile passes true here; the stream and image loads pass false.
    if (clearIrrelevant)
        multi->ClearIrrelevantStatus();
}

bool CSynthMemory::saveFile(const QString &path, QString *error)
{
    CPrmCtrl *multi = multiMap();
    if (!multi || !voiceMap()) {
        setError(error, QCoreApplication::translate("CSynthMemory", "the memory maps were not built"));
        return false;
    }
    // The edit buffer goes into the stored multi first, so the file holds the current edits.
    multi->CopyFromEditBuff(0, 0);
    CLibraryFile lib(multi, path);
    if (lib.LibrarySaveAs())
        return true;
    setError(error, lib.lastError().text());
    return false;
}

bool CSynthMemory::loadFile(const QString &path, QString *error, bool *voicesOnly)
{
    if (voicesOnly)
        *voicesOnly = false;
    CPrmCtrl *multi = multiMap();
    if (!multi || !voiceMap()) {
        setError(error, QCoreApplication::translate("CSynthMemory", "the memory maps were not built"));
        return false;
    }
    CLibraryFile lib(multi, path);
    // Three outcomes: a full library (true), a voice library only (true with voicesOnly set), or
    // failure with the library's error text.
    if (lib.LibraryLoad()) {
        afterDocumentLoad(lib.IsMuteSoloApplied(), true);
        return true;
    }
    if (lib.IsLibraryLoad()) {
        // A voice library on its own: only the voices changed, so the edit
        // buffer, the links and the parts stay; the panel shows it all again.
        if (multi->IsRemoteCtrlMode())
            multi->GetRemoteCtrlMng()->Refresh(15);
        if (voicesOnly)
            *voicesOnly = true;
        return true;
    }
    setError(error, lib.lastError().text());
    return false;
}

bool CSynthMemory::saveViaStream(QDataStream &stream)
{
    CPrmCtrl *multi = multiMap();
    if (!multi || !voiceMap())
        return false;
    // As in saveFile, the current edits are copied into the stored multi before it is written.
    multi->CopyFromEditBuff(0, 0);
    CLibraryFile lib(multi, QStringLiteral("saveViaStream"));
    return lib.SaveDocumentStream(stream);
}

bool CSynthMemory::loadViaStream(QDataStream &stream, QString *error)
{
    CPrmCtrl *multi = multiMap();
    if (!multi || !voiceMap()) {
        setError(error, QCoreApplication::translate("CSynthMemory", "the memory maps were not built"));
        return false;
    }
    CLibraryFile lib(multi, QStringLiteral("loadViaStream"));
    // A refused stream changed nothing: the edit buffer and the parts stay.
    if (!lib.LoadDocumentStream(stream)) {
        setError(error, lib.lastError().text());
        return false;
    }
    // Unlike loadFile, no irrelevant status is cleared after a stream load.
    afterDocumentLoad(lib.IsMuteSoloApplied(), false);
    return true;
}

int CSynthMemory::voiceLibrarySize() const
{
    CPrmCtrl *voice = voiceMap();
    // The size comes from a library object over the map; 0 without the map.
    return voice ? CLibraryFile(voice, QString()).GetFileSize() : 0;
}

int CSynthMemory::multiLibrarySize() const
{
    CPrmCtrl *multi = multiMap();
    return multi ? CLibraryFile(multi, QString()).GetFileSize() : 0;
}

bool CSynthMemory::loadIStream(const QByteArray &voiceImage, const QByteArray &multiImage, QString *error)
{
    CPrmCtrl *multi = multiMap();
    const int voiceSize = voiceLibrarySize();
    const int multiSize = multiLibrarySize();
    // Both images must match the current library sizes exactly, otherwise nothing is loaded.
    if (!multi || voiceSize <= 0 || multiSize <= 0 || voiceImage.size() != voiceSize
        || multiImage.size() != multiSize) {
        setError(error, QCoreApplication::translate("CSynthMemory", "the saved libraries have the wrong sizes"));
        return false;
    }
    CLibraryFile lib(multi, QStringLiteral("loadIStream"));
    if (!lib.LoadDocumentImages(reinterpret_cast<const uchar *>(voiceImage.constData()),
                                reinterpret_cast<const uchar *>(multiImage.constData()))) {
        setError(error, lib.lastError().text());
        return false;
    }
    // Images never carry solo and mute, so both are always reset.
    afterDocumentLoad(false, false);
    return true;
}

CLibraryFile *CSynthMemory::GetVoiceImportLibrary(const QString &path, QString *error)
{
    CPrmCtrl *voice = voiceMap();
    if (!voice) {
        setError(error, QCoreApplication::translate("CSynthMemory", "the voice memory map was not built"));
        return nullptr;
    }
    // On success the caller owns the returned library; on failure null is returned and error holds
    // the reason.
    auto lib = std::make_unique<CLibraryFile>(voice, path);
    if (!lib->OpenLibraryFile2()) {
        setError(error, lib->lastError().text());
        return nullptr;
    }
    return lib.release();
}
