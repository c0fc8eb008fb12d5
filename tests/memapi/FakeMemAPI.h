// A small parameter memory on StdIMemAPI for the tests: values by address,
// bounds and defaults, a write log, observers alerted on the writer's thread
// (as the service does), a one-alternative named-address parser and binding.
#pragma once

#include "memapi/MemAPITask_KELVA.h"
#include "memapi/StdIMemAPI.h"
#include "memapi/TMemProxy_KELVA.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

class FakeMemAPI : public StdIMemAPI
{
public:
    // Initializes the base first and gives it a session object. Then it creates the task that
    // m_task owns and publishes its raw pointer in m_memTask, which MAPI_memApiTaskObject returns.
    FakeMemAPI()
    {
        initialize();
        setSessionObject(new QObject);
        m_task = std::make_unique<MemAPITask_KELVA>(this);
        m_memTask = m_task.get();
    }
    // Members are destroyed after this body, so the task still exists while terminate() runs.
    ~FakeMemAPI() override
    {
        if (m_memMutex)
            terminate();
    }

    // Packs an address into one key: element from bit 22 up, param in bits 11 to 21 and channel in
    // bits 0 to 10. For example, addr(1,0,0) and addr(0,2048,0) both give 0x400000, so param and
    // channel must stay below 2048 to keep keys distinct.
    static uint32_t addr(int e, int p, int c) { return (uint32_t(e) << 22) | (uint32_t(p) << 11) | uint32_t(c); }

    // Stores a value as the instrument's memory would, alerting observers.
    void store(int e, int p, int c, int v) { MAPI_setIndParam(short(e), short(p), short(c), v, 0, IMemAPI::PostMarkDirty); }

    KRESULT QueryInterface(K_GUID, void **out) override
    {
        if (out)
            *out = nullptr;
        return KResult::NoInterface;
    }
    // Both return a constant 1. The object is not reference counted and lives as long as its
    // owner's scope.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    KRESULT MAPI_pairCopy(short, int, int, bool) override { return KResult::NotImplemented; }
    KRESULT MAPI_pairBreak(short, int, int) override { return KResult::NotImplemented; }
    KRESULT MAPI_getNumElements(KRESULT *) const override { return 0; }
    KRESULT MAPI_getNumParams(short, KRESULT *) const override { return 0; }
    KRESULT MAPI_getNumChannels(short, KRESULT *) const override { return 73; }
    KRESULT MAPI_getLibData(bool, int, short, short, unsigned char *, int, int *) const override { return KResult::NotImplemented; }
    KRESULT MAPI_setLibData(int, short, short, const unsigned char *, int, bool) override { return KResult::NotImplemented; }
    KRESULT MAPI_getLibInfo(int, short, QObject **, IMemAPI::TLibData *, bool, unsigned char) const override
    {
        return KResult::NotImplemented;
    }
    // Defaults, minimums and maximums come from per-address tables that tests fill. When no entry
    // is set, they fall back to 0, 0 and 127.
    int MAPI_getIndParamDefault(short e, short p, short c, bool, KRESULT *err) const override
    {
        if (err)
            *err = 0;
        return m_defaults.value(addr(e, p, c), 0);
    }
    int MAPI_getIndParamMin(short e, short p, short c, KRESULT *) const override { return m_min.value(addr(e, p, c), 0); }
    int MAPI_getIndParamMax(short e, short p, short c, KRESULT *) const override { return m_max.value(addr(e, p, c), 127); }
    // Reads under the same memory lock that MAPI_setIndParam holds, so a read never sees the hash
    // halfway through a write from another thread.
    int MAPI_getIndParam(short e, short p, short c, bool, KRESULT *err) const override
    {
        if (err)
            *err = 0;
        MAPI_lock(true);
        const int v = m_values.value(addr(e, p, c), 0);
        MAPI_lock(false);
        return v;
    }
    // Observers are alerted only for a changed value posted with PostMarkDirty, when
    // MAPI_blocked() is not Ok, the key is valid and an observer is registered. activate then runs
    // on the writer's own thread, with the lock still held.
    KRESULT MAPI_setIndParam(short e, short p, short c, int v, unsigned int, IMemAPI::EPostAction post) override
    {
        MAPI_lock(true);
        const uint32_t a = addr(e, p, c);
        // A first write always counts as a change, even a write of 0. An absent address reads 0,
        // yet storing 0 there is still logged and alerted.
        const bool changed = !m_values.contains(a) || m_values.value(a) != v;
        if (changed) {
            m_values.insert(a, v);
            // Entries read like "5/6/1=41" for element 5, param 6, channel 1 and value 41. Tests
            // compare m_log against such strings.
            m_log << QStringLiteral("%1/%2/%3=%4").arg(e).arg(p).arg(c).arg(v);
            if (post == IMemAPI::PostMarkDirty && MAPI_blocked() != KResult::Ok && ObserverKeyValid(e, p, c)) {
                if (TObserverProxy_KELVA *o = MAPI_findObserver(ObserverKey(e, p, c), nullptr))
                    o->activate(nullptr);
            }
        }
        MAPI_lock(false);
        return KResult::Ok;
    }
    unsigned int MAPI_dirtyAllFlags(KRESULT *) const override { return 0xFFFFFFFFu; }
    unsigned int MAPI_lcdFlags(KRESULT *) const override { return 0; }
    unsigned int MAPI_smFlags(KRESULT *) const override { return 0; }
    // "e/p/c" -> one alternative for server channels 0..3.
    KRESULT MAPI_parse(IMemAPI::TCompleteAddress &out, const QString *named) const override
    {
        // Counts every call, failing ones included. Tests use the count to show that a proxy does
        // not parse an unchanged name again.
        ++m_parses;
        const QStringList parts = named ? named->split(QLatin1Char('/')) : QStringList();
        // A null name, or text without exactly two slashes, gives InvalidArg and leaves out
        // untouched.
        if (parts.size() != 3)
            return KResult::InvalidArg;
        out.count = 1;
        out.addresses = new IMemAPI::TSingleAddress_KELVA[1];
        out.addresses[0].element = short(parts[0].toInt());
        out.addresses[0].param = short(parts[1].toInt());
        out.addresses[0].channel = short(parts[2].toInt());
        out.addresses[0].firstServerChannel = 0;
        // The one alternative serves server channels 0 to 3. Assigning "2/3/0" on server channel 1
        // yields channel 0 + 1 = 1.
        out.addresses[0].channelCount = 4;
        return KResult::Ok;
    }
    // A named proxy is parsed only while its parsed count is 0. It is then connected only if an
    // alternative covers serverChannel. An unnamed proxy connects when memAPIReady() is true.
    // applyConnection runs in every case, including a failed match.
    KRESULT MAPI_assignServerChannel(TMemProxy_KELVA *proxy, int serverChannel) const override
    {
        if (!proxy)
            return KResult::InvalidArg;
        proxy->m_memAPI = const_cast<FakeMemAPI *>(this);
        if (!proxy->m_namedAddress.isEmpty()) {
            if (proxy->m_parsedAddress.count == 0)
                MAPI_parse(proxy->m_parsedAddress, &proxy->m_namedAddress);
            proxy->m_connected = false;
            // The loop does not stop at a match, so when several alternatives cover the channel,
            // the last one sets the address.
            for (int i = 0; i < proxy->m_parsedAddress.count; ++i) {
                const auto &alt = proxy->m_parsedAddress.addresses[i];
                // The range is half-open: first channel 0 with count 4 accepts 0 to 3. Server
                // channel 9 matches nothing, so the proxy stays disconnected.
                if (serverChannel >= alt.firstServerChannel && serverChannel < alt.firstServerChannel + alt.channelCount) {
                    proxy->m_address = alt;
                    proxy->m_address.channel = short(alt.channel + serverChannel);
                    proxy->m_connected = true;
                }
            }
        } else {
            proxy->m_connected = proxy->memAPIReady();
        }
        proxy->applyConnection(serverChannel);
        return KResult::Ok;
    }
    // Walks root and all its descendants twice. The first pass binds every proxy and the second
    // calls process on each, so no proxy processes before every proxy in the tree is bound.
    KRESULT MAPI_assignServer(QObject *root, int serverChannel) const override
    {
        if (!root)
            return KResult::InvalidArg;
        QList<QObject *> all = root->findChildren<QObject *>();
        all.append(root);
        for (QObject *o : all)
            if (auto *p = dynamic_cast<TMemProxy_KELVA *>(o))
                MAPI_assignServerChannel(p, serverChannel);
        for (QObject *o : all)
            if (auto *p = dynamic_cast<TMemProxy_KELVA *>(o))
                p->process(nullptr, 0, 1);
        return KResult::Ok;
    }
    KRESULT MAPI_setIncomingMidiMsgParamChangeHandle(TResponseHandler_KELVA *h) const override
    {
        // Registering and clearing both pass through here. A handler that is created and then
        // destroyed therefore leaves m_handlerCalls at 2 and m_handler null.
        m_handler = h;
        ++m_handlerCalls;
        return KResult::Ok;
    }
    MemAPITask_KELVA *MAPI_memApiTaskObject(KRESULT *) const override { return m_memTask; }
    // Returns whatever the test set, so a send can be made to fail.
    KRESULT MAPI_writeMIDI(const void *, int) const override { return m_writeResult; }
    KRESULT MAPI_readMIDI(const void *, int, bool, bool) override { return KResult::Ok; }
    KRESULT MAPI_getIndParamDirectMemAPI(int &, short, short, short) const override { return KResult::NotImplemented; }
    KRESULT MAPI_getElementDirty(short, unsigned int) override { return KResult::Fail; }
    KRESULT MAPI_getIndParamDirty(short, short, short, unsigned int, bool) override { return KResult::Fail; }
    int MAPI_getIndFloatParam(int, float, int) override { return 0; }
    KRESULT MAPI_getDisplayStringForValue(short, int, QString *, QPixmap *, int, int, short, short) const override
    {
        return KResult::NotImplemented;
    }
    int MAPI_frequency(KRESULT *) const override { return 48000; }
    KRESULT MAPI_faderConvertLinearToNonLinear(int &, short, short, int) override { return KResult::NotImplemented; }
    KRESULT MAPI_faderConvertNonLinearToLinear(int &, short, short, int) override { return KResult::NotImplemented; }
    void *MAPI_xtndInterface(KRESULT *) override { return nullptr; }
    KRESULT MAPI_translateSymbolicNames(IMemAPI::TSymbolQuery *) const override { return KResult::NotImplemented; }
    int MAPI_maxAllChannels(KRESULT *) const override { return 73; }
    KRESULT MAPI_postParamChangeMIDImsg(short, short, short, int) const override { return KResult::NotImplemented; }
    // Tests switch this from 0 to 1 to decide whether a pasted record is taken.
    KRESULT MAPI_identicalElements(short, short, short, KRESULT *) const override { return m_identical; }
    // Gives the base's answer until a test sets m_answerEditState. After that it reports m_shown
    // and m_enabled as the test gives them.
    KRESULT MAPI_getIndParamEditState(short e, short p, short c, bool &shown, bool &enabled) override
    {
        if (!m_answerEditState)
            return StdIMemAPI::MAPI_getIndParamEditState(e, p, c, shown, enabled);
        shown = m_shown;
        enabled = m_enabled;
        return KResult::Ok;
    }
    // Only counts calls, so tests can see how often a delivery ran the frequent tasks.
    KRESULT MAPI_serviceFrequentTasks() override
    {
        ++m_frequentTasks;
        return KResult::Ok;
    }

    // Keyed by addr(). An absent key reads as 0.
    QHash<uint32_t, int> m_values;
    QHash<uint32_t, int> m_defaults, m_min, m_max;
    QStringList m_log;
    // These fields are mutable because const overrides update them.
    mutable int m_parses = 0;
    mutable TResponseHandler_KELVA *m_handler = nullptr;
    mutable int m_handlerCalls = 0;
    KRESULT m_writeResult = KResult::Ok;
    KRESULT m_identical = 0;
    bool m_answerEditState = false;
    bool m_shown = true, m_enabled = true;
    int m_frequentTasks = 0;
    std::unique_ptr<MemAPITask_KELVA> m_task;
};
