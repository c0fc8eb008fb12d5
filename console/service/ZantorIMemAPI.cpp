#include "service/ZantorIMemAPI.h"

#include "model/CPrmCtrl.h"
#include "service/CSynthMemory.h"
#include "service/NS_LookupUtility.h"
#include "service/NamedAddress.h"
#include "service/RecallFeatures.h"
#include "service/ServiceAddresses.h"
#include "service/SettingsKeys.h"
#include "service/TotalRecall.h"
#include "service/ZantorMemAPITask.h"
#include "service/ZantorQObj.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"

#include "interfaces/HostProtocol.h"
#include "interfaces/IMIDIPortAccessor.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/MPRecords.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "memapi/TMemProxy_KELVA.h"
#include "transport/TMIDITransport.h"
#include "utilities/BoundedStreamReader.h"
#include "utilities/ComSupport.h"
#include "interfaces/GuidConversion.h"
#include "utilities/Utilities.h"

#include "memapi/MemLocker.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QLocale>
#include <QMap>
#include <QThread>
#include <QTranslator>

#include <mutex>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The MIDI thread takes the memory lock here while other threads take it
// through MAPI_lock; both announce it the same way.
using Locker = MemLocker;

void setError(KRESULT *error, KRESULT value)
{
    if (error)
        *error = value;
}

bool isIMemAPI(const K_GUID &iid)
{
    return iid == IID_IMemAPI();
}

bool isIUnknown(const K_GUID &iid)
{
    return iid == IID_IUnknown();
}

// The debug print of the reference counts: prints nothing.
void COMPRINTF(const char *, ...) {}

} // namespace

ZantorIMemAPI::ZantorIMemAPI(IKUnknown *outer, K_GUID, bool)
    : m_outer(outer)
{
    Init_ZantorIMemAPI();
}

ZantorIMemAPI::~ZantorIMemAPI() = default;

KRESULT ZantorIMemAPI::Init_ZantorIMemAPI()
{
    NS_LookupUtility::AddRef();
    loadTranslation();
    initialize();
    m_synth = new CSynthMemory(this);
    m_session = new ZantorIMemAPIQObject(this);
    // Its timers and posted events belong to the GUI thread, whichever
    // thread the host made the service on.
    if (QCoreApplication *app = QCoreApplication::instance(); app && m_session->thread() != app->thread())
        m_session->moveToThread(app->thread());
    setSessionObject(m_session);
    m_recall = new RecallLogic;
    if (QCoreApplication *app = QCoreApplication::instance(); app && m_recall->thread() != app->thread())
        m_recall->moveToThread(app->thread());
    {
        Locker lock(m_memMutex);
        m_ioProxy1 = nullptr;
        m_recall->initialise(m_synth);
    }
    return KResult::Ok;
}

void ZantorIMemAPI::Destroy_ZantorIMemAPI()
{
    // The last Release runs here, so no caller holds the service any more:
    // the component stops its MIDI pusher and detaches the ports before it
    // lets go, and every other caller of MAPI_memApiTaskObject (the maps'
    // wake-up, the task itself) runs under the memory lock or is stopped
    // below. Even so the flag and the task are taken under the memory lock,
    // the lock under which a task is made after testing the flag: a thread
    // that broke that rule could otherwise make a task between the test and
    // the read, and it would run on with the service gone.
    ZantorMemAPITask *task = nullptr;
    {
        Locker lock(m_memMutex);
        m_tornDown = true;
        task = m_task.load();
    }
    if (task) {
        task->requestTermination();
        // The thread ends at its next test of the flag. It is never killed:
        // it may hold the memory lock or be inside an observer.
        if (!task->wait(10000)) {
            qWarning("ZantorIMemAPI: notification thread still busy after 10 s, waiting for it");
            task->wait();
        }
        {
            Locker lock(m_memMutex);
            m_task = nullptr;
            m_memTask = nullptr;
        }
        delete task;
    }
    // A recall still running ends here (its waiter wakes) and no other
    // starts; the engine goes before the memory it drives, and not while a
    // host thread's MAPI_totalRecall or MAPI_cancelRecall is still inside it.
    RecallLogic *recall = nullptr;
    {
        Locker lock(m_memMutex);
        std::lock_guard<std::mutex> use(m_recallUse);
        std::swap(recall, m_recall);
    }
    if (recall) {
        recall->close();
        {
            std::unique_lock<std::mutex> use(m_recallUse);
            m_recallUnused.wait(use, [this] { return m_recallUsers == 0; });
        }
        recall->disposeFromService();
    }
    // The session object lets the service go before the memory does: its
    // transfers and deliveries use it. It is deleted after terminate, with
    // the children the base gave it (the blinking timer).
    ZantorIMemAPIQObject *session = nullptr;
    {
        Locker lock(m_memMutex);
        session = m_session;
        m_session = nullptr;
        setSessionObject(nullptr);
        if (session)
            session->detachOwner();
        if (m_synth)
            m_synth->stopBulkRequest();
    }
    {
        Locker lock(m_memMutex);
        CSynthMemory *synth = m_synth;
        m_synth = nullptr;
        delete synth;
    }
    terminate();
    if (session)
        session->disposeFromService();
    NS_LookupUtility::Release();
    removeTranslation();
    delete this;
}

void ZantorIMemAPI::loadTranslation()
{
    const QString path = GetModulePath() + QStringLiteral("/zantor_") + QLocale::system().name() + QStringLiteral(".qm");
    auto *translator = new QTranslator;
    if (!translator->load(path)) {
        delete translator;
        return;
    }
    m_translator = translator;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (translator->thread() != app->thread())
        translator->moveToThread(app->thread());
    if (NS_Utilities::mainThreadRunning()) {
        QCoreApplication::installTranslator(translator);
    } else {
        QPointer<QTranslator> guard(translator);
        QMetaObject::invokeMethod(
            app, [guard] {
                if (guard)
                    QCoreApplication::installTranslator(guard);
            },
            Qt::QueuedConnection);
    }
}

void ZantorIMemAPI::removeTranslation()
{
    QTranslator *translator = m_translator.data();
    m_translator = nullptr;
    if (!translator)
        return;
    // Deleting it removes it from the application, on the thread it lives on.
    if (NS_Utilities::mainThreadRunning() || !QCoreApplication::instance())
        delete translator;
    else
        translator->deleteLater();
}

// ---------------------------------------------------------------- COM

KRESULT ZantorIMemAPI::NonDelegatingQueryInterface(K_GUID iid, void **out)
{
    if (!out)
        return KResult::NoInterface;
    if (isIUnknown(iid) || isIMemAPI(iid)) {
        AddRef();
        *out = static_cast<IMemAPI *>(this);
        return KResult::Ok;
    }
    *out = nullptr;
    return KResult::NoInterface;
}

KRESULT ZantorIMemAPI::QueryInterface(K_GUID iid, void **out)
{
    if (m_outer)
        return m_outer->QueryInterface(iid, out);
    return NonDelegatingQueryInterface(iid, out);
}

uint32_t ZantorIMemAPI::AddRef()
{
    if (m_outer)
        return m_outer->AddRef();
    const int32_t count = m_refCount.fetch_add(1) + 1;
    COMPRINTF("ZantorIMemAPI::AddRef %d", count);
    return uint32_t(count);
}

uint32_t ZantorIMemAPI::Release()
{
    if (m_outer)
        return m_outer->Release();
    const int32_t count = m_refCount.fetch_sub(1) - 1;
    COMPRINTF("ZantorIMemAPI::Release %d", count);
    if (count == 0)
        Destroy_ZantorIMemAPI();
    return uint32_t(count);
}

// ---------------------------------------------------------------- fixed answers

// ---------------------------------------------------------------- total recall

KRESULT ZantorIMemAPI::MAPI_totalRecall(void *, bool upload, unsigned int featureMask,
                                        IMPClientProgressHandler *progress, KRESULT *)
{
    const auto portsSetUp = [this] { return connected_port(0, 0) && connected_port(0, 1); };
    if (!portsSetUp())
        MAPI_setPortsFromPreferences();
    if (!portsSetUp()) {
        const QString text = QCoreApplication::translate("@default", "RX1/RX2 Editor")
            + QCoreApplication::translate("ZantorIMemAPI", " ports are not setup!");
        if (progress) {
            ushort *message = CreateOLEString(text);
            progress->MPProgress(0, 0, 100, reinterpret_cast<const char16_t *>(message));
            std::free(message);
        }
        return KResult::Fail;
    }
    int interval = 5;
    RecallLogic *recall = nullptr;
    {
        Locker lock(m_memMutex);
        if (m_prefs)
            interval = m_prefs->getProperty(516).toInt(); // the transmit interval
        std::lock_guard<std::mutex> use(m_recallUse);
        recall = m_recall;
        if (!recall)
            return KResult::Fail;
        // Counted as MAPI_cancelRecall is: the teardown waits for this
        // thread to leave the engine before it lets the engine go.
        ++m_recallUsers;
    }
    // No lock from here: the recall needs the GUI thread and the MIDI
    // thread, and both take it.
    const bool started = recall->recall(featureMask, this, upload, progress, interval);
    std::lock_guard<std::mutex> use(m_recallUse);
    --m_recallUsers;
    m_recallUnused.notify_all();
    return started ? KResult::Ok : KResult::Fail;
}

void ZantorIMemAPI::MAPI_cancelRecall()
{
    // The engine is used outside every lock (its cancel reports to the host
    // and emits), so it is counted while in use and the teardown waits.
    RecallLogic *recall = nullptr;
    {
        std::lock_guard<std::mutex> use(m_recallUse);
        recall = m_recall;
        if (!recall)
            return;
        ++m_recallUsers;
    }
    recall->cancel();
    std::lock_guard<std::mutex> use(m_recallUse);
    --m_recallUsers;
    m_recallUnused.notify_all();
}

KRESULT ZantorIMemAPI::MAPI_recallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved, bool *flag,
                                             uint32_t *preferred)
{
    if (names)
        *names = CreateOLEText(RecallFeatures::description());
    if (reserved)
        *reserved = 0;
    if (features)
        *features = 0xFFFFFFFFu;
    if (flag)
        *flag = false;
    if (preferred)
        *preferred = RecallFeatures::kPreferredFeature;
    return KResult::Ok;
}

KRESULT ZantorIMemAPI::MAPI_pairCopy(short, int, int, bool) { return KResult::Fail; }
KRESULT ZantorIMemAPI::MAPI_pairBreak(short, int, int) { return KResult::Fail; }

KRESULT ZantorIMemAPI::MAPI_getNumChannels(short, KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 73;
}

KRESULT ZantorIMemAPI::MAPI_getLibData(bool, int, short, short, unsigned char *, int, int *) const { return 0; }
KRESULT ZantorIMemAPI::MAPI_setLibData(int, short, short, const unsigned char *, int, bool) { return 0; }

KRESULT ZantorIMemAPI::MAPI_getLibInfo(int, short, QObject **, IMemAPI::TLibData *, bool, unsigned char) const
{
    return KResult::Fail;
}

int ZantorIMemAPI::MAPI_getIndParamDefault(short, short, short, bool, KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 0;
}

unsigned int ZantorIMemAPI::MAPI_dirtyAllFlags(KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 0xFFFFFFFFu;
}

unsigned int ZantorIMemAPI::MAPI_lcdFlags(KRESULT *error) const
{
    setError(error, KResult::Fail);
    return 0;
}

unsigned int ZantorIMemAPI::MAPI_smFlags(KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 1;
}

KRESULT ZantorIMemAPI::MAPI_setIncomingMidiMsgParamChangeHandle(TResponseHandler_KELVA *) const { return 0; }

KRESULT ZantorIMemAPI::MAPI_getIndParamDirectMemAPI(int &, short, short, short) const { return 0; }
KRESULT ZantorIMemAPI::MAPI_getElementDirty(short, unsigned int) { return 1; }
int ZantorIMemAPI::MAPI_getIndFloatParam(int, float, int) { return 0; }

int ZantorIMemAPI::MAPI_frequency(KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 48000;
}

KRESULT ZantorIMemAPI::MAPI_faderConvertLinearToNonLinear(int &, short, short, int) { return KResult::NotImplemented; }
KRESULT ZantorIMemAPI::MAPI_faderConvertNonLinearToLinear(int &, short, short, int) { return KResult::NotImplemented; }

void *ZantorIMemAPI::MAPI_xtndInterface(KRESULT *error)
{
    setError(error, KResult::Ok);
    return nullptr;
}

int ZantorIMemAPI::MAPI_maxAllChannels(KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 0;
}

KRESULT ZantorIMemAPI::MAPI_postParamChangeMIDImsg(short, short, short, int) const { return 0; }

KRESULT ZantorIMemAPI::MAPI_identicalElements(short, short, short, KRESULT *error) const
{
    setError(error, KResult::Ok);
    return 0;
}

KRESULT ZantorIMemAPI::MAPI_MPNotify(const tagMPMSG &) { return KResult::False; }

int ZantorIMemAPI::MAPI_translateElementIndex(int, int element, KRESULT *error) const
{
    setError(error, KResult::Ok);
    return element;
}

// ---------------------------------------------------------------- MIDI ports

namespace {

// Device numbers travel in the low nibble of a message byte: anything else
// would change the message's framing, so it counts as device 0.
int boundedDevice(int device)
{
    return device >= 0 && device <= 15 ? device : 0;
}

// Whether the preferences hold a value of their own under key: a stored 0
// (device 1, or no pause between bulk messages) is a choice, while the
// default the preferences answer for a key nobody set is not. Only the
// stored values cross the preferences' stream, so they tell the two apart;
// preferences that cannot list them count any valid value as stored.
bool hasStoredPreference(IPrefsQuery_KELVA *prefs, int key)
{
    QByteArray bytes;
    QMap<int, QVariant> stored;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        if (KResult::failed(prefs->writeToStream(out)) || out.status() != QDataStream::Ok)
            bytes.clear();
    }
    if (!bytes.isEmpty()) {
        QDataStream in(bytes);
        in >> stored;
        if (in.status() == QDataStream::Ok && in.atEnd())
            return stored.contains(key) && stored.value(key).isValid();
    }
    return prefs->getProperty(key).isValid();
}

// Preference keys of the port choices.
enum PrefKey {
    PrefDevice = 0,
    PrefInGuid = 8,
    PrefOutGuid = 9,
    PrefInName = 11,
    PrefOutName = 12,
    PrefRemoteInGuid = 512,
    PrefRemoteOutGuid = 513,
    PrefRemoteInName = 514,
    PrefRemoteOutName = 515,
    PrefTransmitInterval = 516,
    PrefPresetVoices = 518,
};

} // namespace

int ZantorIMemAPI::MAPI_proxiesNeeded() const { return 2; }

TMIDIProxyInOut *ZantorIMemAPI::MAPI_ioProxy(int index) const
{
    Locker lock(m_memMutex);
    switch (index) {
    case 0:
        return m_ioProxy;
    case 1:
        return m_ioProxy1;
    default:
        return nullptr;
    }
}

KRESULT ZantorIMemAPI::MAPI_writeMIDI(const void *bytes, int length) const
{
    if (!bytes || length <= 0)
        return KResult::InvalidArg;
    Locker lock(m_memMutex);
    if (m_ioProxy)
        m_ioProxy->write(length, bytes);
    return KResult::Ok;
}

KRESULT ZantorIMemAPI::MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index,
                                      IClientServices *services)
{
    Locker lock(m_memMutex);
    if (services)
        m_cs = services;
    switch (index) {
    case 0:
        StdIMemAPI::MAPI_associate(proxy, prefs, 0, services);
        instrumentPortChosen(proxy);
        if (m_synth) {
            m_synth->SetMIDI(proxy, 0);
            if (prefs) {
                const CPrmCtrl *voice = m_synth->voiceMap();
                prefs->setProperty(PrefPresetVoices, QVariant(voice && voice->HasPresetVoices() ? 1 : 0));
                m_synth->setDeviceID(boundedDevice(prefs->getProperty(PrefDevice).toInt()));
            }
        }
        return KResult::Ok;
    case 1:
        m_ioProxy1 = proxy;
        // The remote surface listens to channel messages.
        if (proxy)
            proxy->setReceiveChannelMessages(true);
        m_prefs = prefs;
        if (m_synth)
            m_synth->SetMIDI(proxy, 1);
        return KResult::Ok;
    default:
        return KResult::InvalidArg;
    }
}

bool ZantorIMemAPI::connected_port(int port, int direction) const
{
    Locker lock(m_memMutex);
    TMIDIProxyInOut *proxy = port == 0 ? m_ioProxy : port == 1 ? m_ioProxy1 : nullptr;
    return proxy && !proxy->portIdentity(direction).isNull();
}

void ZantorIMemAPI::resetSettings()
{
    Locker lock(m_memMutex);
    if (m_synth)
        m_synth->InitDefaultSettings();
    TMIDIProxyInOut *port0 = m_ioProxy;
    TMIDIProxyInOut *port1 = m_ioProxy1;
    IPrefsQuery_KELVA *prefs = m_prefs;
    MAPI_associate(port0, prefs, 0, nullptr);
    MAPI_associate(port1, prefs, 1, nullptr);
}

void ZantorIMemAPI::ReleaseMPPORTMemory(tagMPPORTDATA &list)
{
    if (!list.entries)
        return;
    for (int32_t i = 0; i < list.count; ++i) {
        std::free(list.entries[i].name);
        list.entries[i].name = nullptr;
    }
    std::free(list.entries);
    list.entries = nullptr;
}

QVariant ZantorIMemAPI::FindPortDescriptor(const QUuid &port, bool output, TMIDIProxyInOut *proxy)
{
    auto *accessor = dynamic_cast<IMIDIPortAccessor *>(proxy);
    if (!accessor)
        return QVariant(QString());
    tagMPPORTDATA list{};
    TMIDITransport::MIDIPorts(accessor, output, &list);
    QString name;
    for (int32_t i = 0; list.entries && i < list.count; ++i) {
        const tagMPPORTENTRY &entry = list.entries[i];
        if (Guid2QUuid(entry.identity) != port)
            continue;
        const auto *text = reinterpret_cast<const ushort *>(entry.name);
        name = text ? QString::fromUtf16(entry.name, NS_Utilities::wideStrLen(text)) : QString();
        break;
    }
    ReleaseMPPORTMemory(list);
    return QVariant(name);
}

namespace {
std::mutex s_commandLinePortsLock;
QUuid s_commandLinePorts[2]; // input, output
} // namespace

void ZantorIMemAPI::setCommandLinePorts(const QUuid &input, const QUuid &output)
{
    std::lock_guard<std::mutex> lock(s_commandLinePortsLock);
    s_commandLinePorts[0] = input;
    s_commandLinePorts[1] = output;
}

KRESULT ZantorIMemAPI::MAPI_setPortsFromPreferences()
{
    return setPortsFromPreferences(true);
}

KRESULT ZantorIMemAPI::setPortsFromPreferences(bool select)
{
    Locker lock(m_memMutex);
    IPrefsQuery_KELVA *prefs = m_prefs;
    if (!prefs)
        return KResult::Unexpected;
    CEditorSettings settings;

    const struct {
        int key;
        const QString &entry;
    } identities[] = {
        {PrefInGuid, SettingsKey::InGuid},
        {PrefOutGuid, SettingsKey::OutGuid},
        {PrefRemoteInGuid, SettingsKey::InRGuid},
        {PrefRemoteOutGuid, SettingsKey::OutRGuid},
    };
    QUuid pinned[2];
    {
        std::lock_guard<std::mutex> pins(s_commandLinePortsLock);
        pinned[0] = s_commandLinePorts[0];
        pinned[1] = s_commandLinePorts[1];
    }
    QUuid ids[4];
    for (int i = 0; i < 4; ++i) {
        if (i < 2 && !pinned[i].isNull()) {
            ids[i] = pinned[i];
            prefs->setProperty(identities[i].key, QVariant(ids[i].toString()));
            continue;
        }
        ids[i] = QUuid::fromString(prefs->getProperty(identities[i].key).toString());
        if (ids[i].isNull()) {
            // A malformed stored text parses as the null identity.
            ids[i] = QUuid::fromString(settings.value(identities[i].entry).toString());
            prefs->setProperty(identities[i].key, QVariant(ids[i].toString()));
        }
    }

    // Only a missing value falls back to this machine's settings.
    int device = prefs->getProperty(PrefDevice).toInt();
    if (!hasStoredPreference(prefs, PrefDevice)) {
        device = boundedDevice(settings.value(SettingsKey::ConsoleID, 0).toInt());
        prefs->setProperty(PrefDevice, QVariant(device));
    }
    if (!hasStoredPreference(prefs, PrefTransmitInterval)) {
        const int interval = settings.value(SettingsKey::DumpTransmitInterval, 0).toInt();
        prefs->setProperty(PrefTransmitInterval, QVariant(interval));
    }

    const struct {
        TMIDIProxyInOut *proxy;
        int inName;
        int outName;
    } ports[2] = {
        {m_ioProxy, PrefInName, PrefOutName},
        {m_ioProxy1, PrefRemoteInName, PrefRemoteOutName},
    };
    for (int p = 0; p < 2; ++p) {
        TMIDIProxyInOut *proxy = ports[p].proxy;
        if (!proxy)
            continue;
        const QUuid chosen[2] = {ids[2 * p], ids[2 * p + 1]};
        const QString in = FindPortDescriptor(chosen[0], false, proxy).toString();
        if (!in.isEmpty())
            prefs->setProperty(ports[p].inName, QVariant(in));
        const QString out = FindPortDescriptor(chosen[1], true, proxy).toString();
        if (!out.isEmpty())
            prefs->setProperty(ports[p].outName, QVariant(out));
        if (select)
            proxy->selectPorts(chosen, p);
    }

    if (select) {
        instrumentPortChosen(m_ioProxy);
        if (m_synth)
            m_synth->setDeviceID(boundedDevice(device));
    }
    return KResult::Ok;
}

void ZantorIMemAPI::instrumentPortChosen(TMIDIProxyInOut *proxy)
{
    InstrumentPort now;
    now.proxy = proxy;
    if (proxy) {
        now.input = proxy->portIdentity(0);
        now.output = proxy->portIdentity(1);
    }
    if (now == m_instrumentPort)
        return;
    m_instrumentPort = now;
    // Every transfer ends, whatever its stage: what runs in an engine, a
    // window's transmit at its identity check, a recall between features or
    // waiting for its identity reply. Nothing of them goes to either port.
    if (m_synth)
        m_synth->stopBulkRequest(BulkTransferEnd::PortChanged);
    if (m_session)
        m_session->instrumentPortChanged();
    // Read under the memory lock, under which the teardown takes it away.
    if (m_recall)
        m_recall->instrumentPortChanged();
}

KRESULT ZantorIMemAPI::MAPI_readMIDIFromPort(int port, const void *bytes, int length, bool sysEx,
                                             bool channelMessage)
{
    Locker lock(m_memMutex);
    if (!m_synth)
        return KResult::Fail;
    const auto *data = static_cast<const unsigned char *>(bytes);
    if (!data || length <= 0)
        return KResult::Ok;
    if (port == 0) {
        if (!channelMessage)
            m_synth->parseBulkResponse(data, length, sysEx);
        return KResult::Ok;
    }
    if (channelMessage)
        readRemoteControl(data, length, sysEx);
    return KResult::Ok;
}

KRESULT ZantorIMemAPI::MAPI_readMIDI(const void *bytes, int length, bool sysEx, bool channelMessage)
{
    Locker lock(m_memMutex);
    const auto *data = static_cast<const unsigned char *>(bytes);
    if (!m_synth || !data || length <= 0)
        return KResult::Ok;
    if (!channelMessage)
        m_synth->parseBulkResponse(data, length, sysEx);
    else
        readRemoteControl(data, length, sysEx);
    return KResult::Ok;
}

void ZantorIMemAPI::readRemoteControl(const unsigned char *data, int length, bool sysEx)
{
    unsigned char *changed = nullptr;
    m_synth->parseRemoteControl(data, length, sysEx, &changed);
    if (!changed)
        return;
    const int element = changed[0];
    const int channel = changed[1];
    const int param = changed[2];
    m_synth->SetIndParamDirty(element, channel, param, MAPI_smFlags(nullptr));
    trigerMemAPITask(element, param, channel);
    // The pages move the focus to the control of the parameter edited.
    if (m_session)
        m_session->internalRemoteControlFocus(element, channel, param);
}

namespace {

void deliverUiEvent(QObject *target, unsigned code)
{
    if (auto *session = qobject_cast<ZantorIMemAPIQObject *>(target))
        session->uiEvent(code);
}

} // namespace

KRESULT ZantorIMemAPI::MAPI_uiEvent(unsigned int code)
{
    QObject *session = nullptr;
    {
        Locker lock(m_memMutex);
        session = m_session;
    }
    if (!session)
        return KResult::Ok;
    if (QObject *dispatcher = CAppServer::MS()) {
        QCoreApplication::postEvent(dispatcher, new TMarshallEvent_KELVA(session, &deliverUiEvent, code));
    } else {
        // No application server (a host that runs Qt itself): the session
        // object's own thread delivers it.
        QPointer<QObject> target(session);
        QMetaObject::invokeMethod(
            session, [target, code] { deliverUiEvent(target, code); }, Qt::QueuedConnection);
    }
    return KResult::Ok;
}

// ---------------------------------------------------------------- saved session

namespace {

constexpr char kSessionTag[] = "VKLS";
constexpr char kSessionVersion[] = "2000";
// What a saved session may hold beside the two library images and their
// block lengths: the preferences and the user-interface state.
constexpr qint64 kSessionAllowance = 4 * 1024 * 1024;

// Exactly count bytes or a failure: a host stream that gives fewer (and
// still says Ok) is cut short.
KRESULT readExactly(IStream *stream, void *buffer, uint32_t count)
{
    uint32_t done = 0;
    const KRESULT r = stream->Read(buffer, count, &done);
    if (r != KResult::Ok)
        return r;
    return done == count ? KResult::Ok : KResult::Fail;
}

KRESULT writeExactly(IStream *stream, const void *buffer, uint32_t count)
{
    uint32_t done = 0;
    const KRESULT r = stream->Write(buffer, count, &done);
    if (r != KResult::Ok)
        return r;
    return done == count ? KResult::Ok : KResult::Fail;
}

// Four bytes, most significant first.
KRESULT read_int4(IStream *stream, uint32_t &value)
{
    uchar b[4] = {};
    const KRESULT r = readExactly(stream, b, 4);
    if (r == KResult::Ok)
        value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    return r;
}

KRESULT write_int4(IStream *stream, uint32_t value)
{
    const uchar b[4] = {uchar(value >> 24), uchar(value >> 16), uchar(value >> 8), uchar(value)};
    return writeExactly(stream, b, 4);
}

// The preferences as they are, to be put back when a load is refused.
QByteArray snapshotPreferences(IPrefsQuery_KELVA *prefs)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_3_3);
    prefs->writeToStream(out);
    return bytes;
}

void restorePreferences(IPrefsQuery_KELVA *prefs, const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    prefs->readFromStream(in);
}

// What is wrong with the preferences block ahead in the stream, looked over
// with the reader the preferences use and given back unread; empty when
// nothing is, or when the stream cannot go back.
QString preferencesFault(QDataStream &stream)
{
    QIODevice *device = stream.device();
    if (!device || device->isTransactionStarted() || stream.status() != QDataStream::Ok)
        return QString();
    device->startTransaction();
    QMap<int, QVariant> values;
    NS_Utilities::BoundedStreamReader reader(stream);
    reader.read(values);
    device->rollbackTransaction();
    stream.resetStatus();
    return reader.error();
}

} // namespace

QString ZantorIMemAPI::lastStreamError() const
{
    Locker lock(m_memMutex);
    return m_streamError;
}

KRESULT ZantorIMemAPI::MAPI_saveViaStream(QDataStream &stream)
{
    // The window records are read on the GUI thread, which takes the memory
    // lock for them, while a host thread waits: they are written aside before
    // the lock is taken here, and go after the memory as ever.
    IPrefsQuery_KELVA *prefs = nullptr;
    {
        Locker lock(m_memMutex);
        prefs = m_prefs;
    }
    QByteArray windows;
    if (prefs) {
        QDataStream aside(&windows, QIODevice::WriteOnly);
        aside.setVersion(stream.version());
        aside.setByteOrder(stream.byteOrder());
        aside.setFloatingPointPrecision(stream.floatingPointPrecision());
        prefs->writeUIPrefsToStream(aside);
    }
    Locker lock(m_memMutex);
    if (!m_prefs || !m_synth || m_prefs != prefs)
        return KResult::Unexpected;
    // The preferences name the ports in use, as a load leaves them: the
    // first save holds the port choices every later one holds.
    setPortsFromPreferences(false);
    const KRESULT r = m_prefs->writeToStream(stream);
    if (r != KResult::Ok)
        return r;
    if (!m_synth->saveViaStream(stream))
        return KResult::Fail;
    stream.writeRawData(windows.constData(), int(windows.size()));
    // Last, so a reader that predates it stops before it.
    if (m_session)
        m_session->writeDocumentRecord(stream);
    return stream.status() == QDataStream::Ok ? KResult::Ok : KResult::Fail;
}

KRESULT ZantorIMemAPI::MAPI_loadViaStream(QDataStream &stream)
{
    Locker lock(m_memMutex);
    m_streamError.clear();
    if (!m_prefs || !m_synth)
        return KResult::Unexpected;
    // Preferences that claim more than the stream holds, or hold a kind of
    // value the editor never writes, are refused before the preferences read
    // a byte of them, with the place and the reason.
    const QString fault = preferencesFault(stream);
    if (!fault.isEmpty()) {
        m_streamError = QCoreApplication::translate("ZantorIMemAPI", "the preferences: %1").arg(fault);
        return KResult::Fail;
    }
    const QByteArray before = snapshotPreferences(m_prefs);
    KRESULT r = m_prefs->readFromStream(stream);
    QString error;
    if (r == KResult::Ok && !m_synth->loadViaStream(stream, &error))
        r = KResult::Fail;
    if (r != KResult::Ok) {
        // Refused: the preferences read so far go back, and the port
        // choices follow what they are.
        restorePreferences(m_prefs, before);
        MAPI_setPortsFromPreferences();
        m_streamError = error.isEmpty() ? QCoreApplication::translate("ZantorIMemAPI", "the preferences could not be read")
                                        : error;
        return r;
    }
    MAPI_setPortsFromPreferences();
    // The window records do not decide the load; but the document record
    // follows them, and where they could not be read the stream does not
    // stand where it starts.
    const bool windowsRead = m_prefs->readUIPrefsFromStream(stream) == KResult::Ok;
    if (m_session) {
        m_session->readDocumentRecord(stream, windowsRead);
        m_session->NotifyAll();
    }
    return KResult::Ok;
}

KRESULT ZantorIMemAPI::MAPI_saveIStream(IStream *stream)
{
    if (!stream)
        return KResult::InvalidArg;
    // Counted before the snapshot: an edit between the two leaves the
    // document marked, as does one while the host writes.
    const quint64 edits = m_edits.load();
    // The data first: a failure here leaves the host stream untouched.
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        const KRESULT r = MAPI_saveViaStream(out);
        if (r != KResult::Ok)
            return r;
    }
    KRESULT r = writeExactly(stream, kSessionTag, 4);
    if (r == KResult::Ok)
        r = writeExactly(stream, kSessionVersion, 4);
    if (r == KResult::Ok)
        r = write_int4(stream, uint32_t(data.size()));
    if (r == KResult::Ok)
        r = writeExactly(stream, data.constData(), uint32_t(data.size()));
    if (r != KResult::Ok)
        return r;
    // The host holds the state now, unless an edit came after the snapshot.
    Locker lock(m_memMutex);
    if (m_edits.load() != edits)
        return KResult::Ok;
    setDocumentModified(false);
    if (m_session)
        m_session->DSL_setDocumentDirty(false);
    return KResult::Ok;
}

KRESULT ZantorIMemAPI::MAPI_loadIStream(IStream *stream)
{
    if (!stream)
        return KResult::InvalidArg;
    int voiceSize = 0, multiSize = 0;
    {
        Locker lock(m_memMutex);
        m_streamError.clear();
        if (!m_prefs || !m_synth)
            return KResult::Unexpected;
        voiceSize = m_synth->voiceLibrarySize();
        multiSize = m_synth->multiLibrarySize();
    }
    const auto refuse = [this](const QString &why) {
        Locker lock(m_memMutex);
        m_streamError = why;
        return KResult::Fail;
    };
    char tag[4] = {};
    KRESULT r = readExactly(stream, tag, 4);
    if (r != KResult::Ok)
        return r;

    if (std::memcmp(tag, kSessionTag, 4) == 0) {
        char version[4] = {};
        if (readExactly(stream, version, 4) != KResult::Ok || std::memcmp(version, kSessionVersion, 4) != 0)
            return refuse(QCoreApplication::translate("ZantorIMemAPI", "byte 4: the saved session is not of version 2000"));
        uint32_t length = 0;
        r = read_int4(stream, length);
        if (r != KResult::Ok)
            return r;
        // Nothing is allocated from a length the definition files do not allow.
        const qint64 most = qint64(voiceSize) + multiSize + 3 * 4 + 78 + kSessionAllowance;
        if (qint64(length) > most)
            return refuse(QCoreApplication::translate("ZantorIMemAPI", "byte 8: the saved session claims %1 bytes, at most %2 can be")
                              .arg(length)
                              .arg(most));
        QByteArray data(qsizetype(length), '\0');
        r = readExactly(stream, data.data(), length);
        if (r != KResult::Ok) {
            refuse(QCoreApplication::translate("ZantorIMemAPI", "byte 12: the saved session ends before its %1 bytes").arg(length));
            return r;
        }
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_3_3);
        return MAPI_loadViaStream(in);
    }

    // The older layout: the whole of it is read before anything changes.
    uchar header[236] = {};
    std::memcpy(header, tag, 4);
    r = readExactly(stream, header + 4, sizeof header - 4);
    if (r != KResult::Ok)
        return r;
    QUuid ports[4]; // port 0 output, port 0 input, port 1 output, port 1 input
    for (QUuid &port : ports) {
        uchar unused[4];
        uchar id[16];
        if (readExactly(stream, unused, 4) != KResult::Ok || readExactly(stream, id, 16) != KResult::Ok)
            return refuse(QCoreApplication::translate("ZantorIMemAPI", "the older saved session ends inside its port identities"));
        port = Guid2QUuid(K_GUID::fromBytes(id));
    }
    uchar flag[4] = {};
    r = readExactly(stream, flag, 4);
    if (r != KResult::Ok)
        return r;
    const bool libraries = (uint32_t(flag[0]) | uint32_t(flag[1]) << 8 | uint32_t(flag[2]) << 16
                            | uint32_t(flag[3]) << 24) == 1;
    QByteArray voiceImage, multiImage;
    if (libraries) {
        voiceImage = QByteArray(voiceSize, '\0');
        multiImage = QByteArray(multiSize, '\0');
        if (voiceSize <= 0 || multiSize <= 0 || readExactly(stream, voiceImage.data(), uint32_t(voiceSize)) != KResult::Ok
            || readExactly(stream, multiImage.data(), uint32_t(multiSize)) != KResult::Ok)
            return refuse(QCoreApplication::translate("ZantorIMemAPI", "the older saved session ends inside its libraries"));
    }
    Locker lock(m_memMutex);
    if (!m_prefs || !m_synth)
        return KResult::Unexpected;
    if (libraries) {
        QString error;
        if (!m_synth->loadIStream(voiceImage, multiImage, &error)) {
            m_streamError = error;
            return KResult::Fail;
        }
    }
    m_prefs->setProperty(PrefInGuid, ports[1].toString());
    m_prefs->setProperty(PrefOutGuid, ports[0].toString());
    m_prefs->setProperty(PrefRemoteInGuid, ports[3].toString());
    m_prefs->setProperty(PrefRemoteOutGuid, ports[2].toString());
    m_prefs->setProperty(PrefDevice, int(header[1]));
    MAPI_setPortsFromPreferences();
    if (libraries && m_session)
        m_session->NotifyAll();
    return KResult::Ok;
}

// ---------------------------------------------------------------- memory

KRESULT ZantorIMemAPI::MAPI_getNumElements(KRESULT *error) const
{
    setError(error, KResult::Ok);
    Locker lock(m_memMutex);
    return m_synth ? m_synth->GetNumElements() : 0;
}

KRESULT ZantorIMemAPI::MAPI_getNumParams(short element, KRESULT *error) const
{
    setError(error, KResult::Ok);
    Locker lock(m_memMutex);
    return m_synth ? m_synth->GetNumParams(element) : 0;
}

int ZantorIMemAPI::MAPI_getIndParamMin(short element, short param, short channel, KRESULT *error) const
{
    setError(error, KResult::Ok);
    Locker lock(m_memMutex);
    return m_synth ? m_synth->GetIndParamMin(element, channel, param) : 0;
}

int ZantorIMemAPI::MAPI_getIndParamMax(short element, short param, short channel, KRESULT *error) const
{
    setError(error, KResult::Ok);
    Locker lock(m_memMutex);
    return m_synth ? m_synth->GetIndParamMax(element, channel, param) : 0;
}

int ZantorIMemAPI::MAPI_getIndParam(short element, short param, short channel, bool, KRESULT *error) const
{
    setError(error, KResult::Ok);
    Locker lock(m_memMutex);
    return m_synth ? m_synth->GetIndParam(element, channel, param) : 0;
}

KRESULT ZantorIMemAPI::MAPI_setIndParam(short element, short param, short channel, int value,
                                        unsigned int dirtyFlags, IMemAPI::EPostAction post)
{
    Locker lock(m_memMutex);
    const int before = MAPI_getIndParam(element, param, channel, false, nullptr);
    // A part's bank and program are sent again even when unchanged: the
    // instrument may have moved on without telling the editor.
    const bool resend = element == ServiceAddress::kPartElement && param >= ServiceAddress::kPartBankMsbParam
        && param <= ServiceAddress::kPartProgramParam;
    if (before == value && !resend)
        return KResult::Ok;

    KRESULT result = KResult::Fail;
    if (m_synth && m_synth->SetIndParamAndDirty(element, channel, param, value, dirtyFlags & ~1u))
        result = KResult::Ok;

    const int after = MAPI_getIndParam(element, param, channel, false, nullptr);
    // Only an edit the memory took changes the document. A write the map
    // refuses (a fourth part's insert switch) reports the failure and leaves
    // the value as it was; a part's bank or program written again is taken
    // even unchanged (the program number is the address that copies the
    // program's data into the part).
    if (result == KResult::Ok && (after != before || resend)) {
        setDocumentModified(true);
        if (m_session) {
            m_session->DSL_setDocumentDirty(true);
            m_session->dirty(true);
        }
    }
    if (post == IMemAPI::PostMarkDirty && after != before && m_synth)
        m_synth->SetIndParamDirty(element, channel, param, dirtyFlags | 1u);

    if (MAPI_blocked() != KResult::Ok)
        trigerMemAPITask(element, param, channel);
    return result;
}

KRESULT ZantorIMemAPI::MAPI_getIndParamDirty(short element, short param, short, unsigned int flags, bool)
{
    Locker lock(m_memMutex);
    if (!m_synth)
        return KResult::Fail;
    return (m_synth->GetParamDirtyFlag(element, param) & flags) ? KResult::Ok : KResult::Fail;
}

int ZantorIMemAPI::MAPI_getBlkAndParamDirtyFlag(int block, unsigned char &blockFlags, unsigned char *&paramFlags)
{
    Locker lock(m_memMutex);
    if (!m_synth) {
        blockFlags = 0;
        paramFlags = nullptr;
        return 0;
    }
    return m_synth->GetBlkAndParamDirtyFlag(block, blockFlags, paramFlags);
}

int ZantorIMemAPI::MAPI_getIndParamDirtyFlag(int index, const unsigned char *flags)
{
    return CSynthMemory::GetParamDirtyFlag(index, flags);
}

int ZantorIMemAPI::MAPI_getParamAddress(int block, int index, unsigned char *address)
{
    Locker lock(m_memMutex);
    return m_synth && m_synth->GetParamAddress(block, index, address) ? 0 : 1;
}

KRESULT ZantorIMemAPI::MAPI_getDisplayStringForValue(short channel, int kind, QString *text, QPixmap *, int value,
                                                     int, short element, short param) const
{
    if (!text)
        return KResult::InvalidArg;
    Locker lock(m_memMutex);
    text->clear();
    if (!m_synth) {
        if (kind <= 0 || kind > 7)
            *text = QString::number(value);
        return KResult::Ok;
    }
    switch (kind) {
    case 1:
        m_synth->GetParameterNameString(element, channel, param, *text);
        break;
    case 2:
        m_synth->GetVoiceNameString(channel, value, *text);
        break;
    case 3:
        m_synth->GetVoiceBulkReceiveName(value, *text);
        break;
    case 4:
        m_synth->GetVoiceBulkSendName(value, *text);
        break;
    case 5:
        m_synth->GetBankNameString(channel, *text);
        break;
    case 6:
        m_synth->GetVoiceShortNameString(channel, value, *text);
        break;
    case 7:
        m_synth->GetVoiceNameString(0, value, param, element, *text);
        break;
    default:
        if (!m_synth->GetDisplayString(element, channel, param, *text, value))
            *text = QString::number(value);
        break;
    }
    return KResult::Ok;
}

KRESULT ZantorIMemAPI::MAPI_getIndParamEditState(short element, short param, short channel, bool &shown,
                                                 bool &enabled)
{
    Locker lock(m_memMutex);
    shown = true;
    enabled = true;
    if (!m_synth)
        return KResult::Fail;
    if (m_synth->GetWidgetWindowState(element, channel, param, shown, enabled)) {
        enabled = true;
        return KResult::Ok;
    }
    enabled = false;
    shown = true;
    return KResult::Fail;
}

// ---------------------------------------------------------------- named addresses

KRESULT ZantorIMemAPI::MAPI_parse(IMemAPI::TCompleteAddress &out, const QString *namedAddress) const
{
    return NS_NamedAddress::parse(out, namedAddress,
                                  [this](short element) { return long(MAPI_getNumChannels(element, nullptr)); });
}

KRESULT ZantorIMemAPI::MAPI_translateSymbolicNames(IMemAPI::TSymbolQuery *query) const
{
    return NS_NamedAddress::translateSymbolicNames(query);
}

KRESULT ZantorIMemAPI::MAPI_assignServerChannel(TMemProxy_KELVA *proxy, int serverChannel) const
{
    if (serverChannel < 0 || !proxy)
        return KResult::Fail;
    Locker lock(m_memMutex);
    auto *self = const_cast<ZantorIMemAPI *>(this);
    // Unregistered from the service it was bound to, which may be another.
    if (proxy->m_connected)
        proxy->disconnectMemAPI();
    proxy->m_memAPI = self;
    if (!proxy->m_eventFilter) {
        proxy->m_eventFilter = true;
        // The session object watches the controls' widgets once it exists.
        if (auto *widget = dynamic_cast<QWidget *>(proxy); widget && m_qself)
            widget->installEventFilter(m_qself);
    }
    IMemAPI::TCompleteAddress &parsed = proxy->m_parsedAddress;
    if (parsed.count == 0 && m_synth && !proxy->namedAddress().isEmpty()) {
        const QString text = proxy->namedAddress();
        MAPI_parse(parsed, &text);
    }

    int chosen = -1;
    if (parsed.count > 0 && parsed.addresses) {
        const IMemAPI::TSingleAddress_KELVA &first = parsed.addresses[0];
        if (first.channel >= -1 && first.param >= 0) {
            chosen = 0;
        } else {
            for (int i = 0; i < parsed.count && chosen < 0; ++i) {
                const IMemAPI::TSingleAddress_KELVA &a = parsed.addresses[i];
                if (serverChannel >= a.firstServerChannel && serverChannel <= a.firstServerChannel + a.channelCount - 1)
                    chosen = i;
                else if (ServiceAddress::isAnyChannelParam(a.param))
                    chosen = i;
            }
        }
    }
    if (chosen >= 0 && !NS_NamedAddress::isResolved(parsed.addresses[chosen])) {
        // A misspelt name binds nothing: neither the address the proxy held
        // before nor whatever parameter the fallback numbers would name.
        proxy->m_address = IMemAPI::TSingleAddress_KELVA();
        proxy->applyConnection(serverChannel);
        return KResult::Ok;
    }
    if (chosen >= 0)
        proxy->m_address = parsed.addresses[chosen];

    IMemAPI::TSingleAddress_KELVA &a = proxy->m_address;
    if (a.channel == ServiceAddress::kChannelIsServerChannel)
        a.channel = int16_t(serverChannel - a.firstServerChannel);
    else if (a.channel == ServiceAddress::kChannelIsServerChannelPlusOne)
        a.channel = int16_t(serverChannel - a.firstServerChannel + 1);
    if (a.param < 0)
        a.param = int16_t(ServiceAddress::boundParam(a.param, serverChannel));
    if (chosen >= 0)
        proxy->m_connected = true;
    proxy->applyConnection(serverChannel);
    return KResult::Ok;
}

namespace {

// Children before the object itself.
void collectProxies(QObject *object, QList<TMemProxy_KELVA *> &out)
{
    for (QObject *child : object->children())
        collectProxies(child, out);
    if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(object))
        out.append(proxy);
}

// Raises the proxy's silent counter while it is visited.
class SilentVisit
{
public:
    explicit SilentVisit(TMemProxy_KELVA *proxy) : m_proxy(proxy) { ++m_proxy->m_silent; }
    ~SilentVisit() { --m_proxy->m_silent; }
    SilentVisit(const SilentVisit &) = delete;
    SilentVisit &operator=(const SilentVisit &) = delete;

private:
    TMemProxy_KELVA *m_proxy;
};

} // namespace

KRESULT ZantorIMemAPI::MAPI_assignServer(QObject *root, int serverChannel) const
{
    if (!root || MAPI_closingDown(false) == KResult::Ok)
        return KResult::Ok;
    Locker lock(m_memMutex);
    QList<TMemProxy_KELVA *> proxies;
    collectProxies(root, proxies);
    const bool sessionBlocked = m_qself ? m_qself->blockSignals(true) : false;
    if (MAPI_closingDown(false) != KResult::Ok) {
        for (TMemProxy_KELVA *proxy : proxies) {
            SilentVisit visit(proxy);
            if (auto *object = dynamic_cast<QObject *>(proxy))
                object->blockSignals(true);
        }
    }
    if (MAPI_closingDown(false) != KResult::Ok) {
        for (TMemProxy_KELVA *proxy : proxies) {
            SilentVisit visit(proxy);
            MAPI_assignServerChannel(proxy, serverChannel);
        }
    }
    if (m_qself)
        m_qself->blockSignals(sessionBlocked);
    if (MAPI_closingDown(false) != KResult::Ok) {
        for (TMemProxy_KELVA *proxy : proxies) {
            SilentVisit visit(proxy);
            if (auto *object = dynamic_cast<QObject *>(proxy))
                object->blockSignals(false);
            proxy->process(nullptr, 0, 1);
        }
    }
    return KResult::Ok;
}

// ---------------------------------------------------------------- notification

MemAPITask_KELVA *ZantorIMemAPI::MAPI_memApiTaskObject(KRESULT *error) const
{
    setError(error, KResult::Ok);
    if (ZantorMemAPITask *task = m_task.load())
        return task;
    Locker lock(m_memMutex);
    ZantorMemAPITask *task = m_task.load();
    if (!task && !m_tornDown.load() && m_memMutex) {
        auto *self = const_cast<ZantorIMemAPI *>(this);
        task = new ZantorMemAPITask(self);
        self->m_memTask = task;
        m_task = task;
        task->start();
    }
    return task;
}

void ZantorIMemAPI::trigerMemAPITask(int element, int param, int channel)
{
    MemAPITask_KELVA *task = MAPI_memApiTaskObject(nullptr);
    if (!task)
        return;
    if (element >= 0)
        task->alertProxy(element, param, channel);
    if (element == ServiceAddress::kPartElement && param >= ServiceAddress::kPartReceiveSwitchFirstParam
        && param <= ServiceAddress::kPartReceiveSwitchLastParam) {
        const int first = (param - ServiceAddress::kPartReceiveSwitchFirstParam) * ServiceAddress::kSwitchesPerReceiveByte;
        for (int p = first; p < first + ServiceAddress::kSwitchesPerReceiveByte; ++p)
            task->alertProxy(ServiceAddress::kPartSwitchElement, p, channel);
    }
    task->alert();
}

void ZantorIMemAPI::notifyAllObservers()
{
    Locker lock(m_memMutex);
    if (!NS_Utilities::mainThreadRunning())
        return;
    const QList<TObserverProxy_KELVA *> observers = m_observers.values();
    for (TObserverProxy_KELVA *observer : observers)
        observer->activate(nullptr);
}

bool ZantorIMemAPI::takeChangedAddress(int &element, int &channel, int &param)
{
    Locker lock(m_memMutex);
    CPrmCtrl *map = m_synth ? m_synth->multiMapObject() : nullptr;
    return map && map->GetEditorAddressChange(element, channel, param);
}
