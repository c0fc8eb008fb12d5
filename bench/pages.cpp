// The editor's pages on the reference data folder, offscreen:
//  - the part mixer built and bound: the add-on builds its window (sixteen
//    strips, the master strip, every image) and the page binds to the
//    service (every control shows its value, the address map is filled);
//  - a whole multi received with the mixer open: from the last byte of the
//    instrument's dumps handed to the service to every control of the
//    mixer showing the received memory (the receive's end refreshes every
//    observer on the GUI thread, as the session object does).
// Counter "rss_MB": the process's resident memory with the mixer open.
#include "OffscreenBenchMain.h"
#include "console/service/ReferenceData.h"

#include "addons/mainlayer/ChannelStrip.h"
#include "addons/mainlayer/LayerAddOn.h"
#include "addons/mainlayer/LayerIEditorExtensions.h"
#include "appserver/CAppServer.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "service/CSynthMemory.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorIMemAPI.h"
#include "VirtualInstrument.h"
#include "widgets/CFader_KELVA.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <memory>

namespace {

// Services that open nothing and have no active window.
class NoServices : public IClientServices
{
public:
    KRESULT CS_mainWidget(QWidget **out) override { return none(out); }
    // Lookups for a module path, an interface or a menu fail outright, unlike the widget queries,
    // which succeed with nothing.
    KRESULT CS_modulePath(IKUnknown *, QString &) override { return KResult::Fail; }
    KRESULT CS_iUnk(const QUuid &, IKUnknown **) override { return KResult::Fail; }
    KRESULT CS_isEditorOpened(const QUuid &, int, QWidget **out) override { return none(out); }
    KRESULT CS_reparent(QWidget *, QWidget *, const QPoint &, bool) override { return KResult::Ok; }
    KRESULT CS_openEditor(const QUuid &, int, QWidget **out, const QRect *, bool) override { return none(out); }
    KRESULT CS_closeEditor(QWidget *) override { return KResult::Ok; }
    KRESULT CS_reopenDefaultEditors(bool) override { return KResult::Ok; }
    KRESULT CS_menuObject(const QString &, QMenu **) override { return KResult::Fail; }
    KRESULT CS_menuObjectFromID(int, QMenu **) override { return KResult::Fail; }
    KRESULT CS_activeWindow(QWidget **out) override { return none(out); }
    KRESULT CS_updatePortInformation() override { return KResult::Ok; }
    KRESULT CS_closeParent() override { return KResult::Ok; }
    KRESULT CS_showHelp(const QString &) override { return KResult::Ok; }
    KRESULT CS_saveViaStream(QDataStream &) override { return KResult::Ok; }
    KRESULT CS_loadViaStream(QDataStream &) override { return KResult::Ok; }
    CompIMPInitialise_KELVA *CS_compInitialize() override { return nullptr; }

private:
    // Clears the out pointer when one is given and reports success, so every widget query answers
    // Ok with no widget rather than failing.
    static KRESULT none(QWidget **out)
    {
        if (out)
            *out = nullptr;
        return KResult::Ok;
    }
};

// The instrument on the other end of port 0: what the editor sends is
// answered at once, the replies wait in a queue the benchmark hands over.
class InstrumentPort : public TMIDIProxyInOut
{
public:
    explicit InstrumentPort(VirtualInstrument &instrument) : m_instrument(instrument) {}
    // Nothing is read through the port; the receive benchmark hands the queued replies to the
    // service itself with MAPI_readMIDIFromPort.
    int read(int, const void *, bool, bool) override { return 0; }
    // Each write goes to the virtual instrument at once and every reply it gives is queued on
    // pending in order; sent counts writes, not bytes, and 1 is returned whatever the instrument
    // answers.
    int write(int count, const void *bytes) override
    {
        const auto replies = m_instrument.receive(QByteArray(static_cast<const char *>(bytes), count));
        for (const auto &reply : replies)
            pending.push_back(reply.bytes);
        ++sent;
        return 1;
    }
    QUuid portIdentity(int) const override { return QUuid(); }
    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    void setReceiveChannelMessages(bool) override {}
    bool receiveChannelMessages() const override { return false; }

    // Replies not yet handed to the service, oldest at the front, where the receive benchmark
    // takes them from.
    std::deque<QByteArray> pending;
    long sent = 0;

private:
    VirtualInstrument &m_instrument;
};

// The receiving side's end of a receive: every observer refreshed on the GUI thread.
class ReceiveEnd : public QObject
{
    Q_OBJECT
public:
    // Must be set before a receive reaches 100 percent, since the queued refresh dereferences it.
    ZantorIMemAPI *service = nullptr;
    bool done = false;
    int errors = 0;

public slots:
    // The refresh is queued rather than run here, so it runs on a later pass of the GUI thread's
    // event loop; done turns true only after notifyAllObservers has returned, which is what the
    // benchmark's wait loop watches. Each report at or above 100 queues another refresh.
    void onRcvProgressChanged(int percent)
    {
        if (percent >= 100)
            QMetaObject::invokeMethod(this, [this] {
                service->notifyAllObservers();
                done = true;
            }, Qt::QueuedConnection);
    }
    // Any nonzero count makes the receive benchmark fail its round.
    void OnRcvErrorOccured(int) { ++errors; }
    void onRcvBulk() {}
    void onSendProgressChanged(int, int) {}
};

double residentMB()
{
    // VmRSS is given in kilobytes, so dividing by 1024 gives megabytes: "VmRSS:   204800 kB" loses
    // its six-character label, keeps the first word and yields 200. Returns 0 when the file cannot
    // be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Service
{
    // The reference data is copied into the temporary folder and set as the module folder before
    // the server and the memory API are created, so the maps those build come from the copy;
    // message boxes are printed to stderr instead of shown.
    Service()
    {
        ReferenceData::copyTo(folder.path());
        CPrmCtrl::setModuleFolder(folder.path());
        CSynthMemory::setMessageBoxHook([](const QString &, const QString &text) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        server = CAppServer::Instance();
        factory = MemAPI_Factory();
        void *out = nullptr;
        factory->QueryInterface(IID_IMemAPI(), &out);
        api = static_cast<IMemAPI *>(out);
    }
    ~Service()
    {
        // The port is dissociated before the API is released, then the factory and the server are
        // released and the module folder cleared.
        if (api) {
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
            api->Release();
        }
        factory->Release();
        server->release();
        CPrmCtrl::setModuleFolder(QString());
    }
    bool loaded() const
    {
        // True only when the API is a ZantorIMemAPI whose synth memory has built both the multi
        // map and the voice map.
        auto *s = dynamic_cast<ZantorIMemAPI *>(api);
        return s && s->synthMemory()->multiMap() && s->synthMemory()->voiceMap();
    }
    QTemporaryDir folder;
    CAppServer *server = nullptr;
    IKUnknown *factory = nullptr;
    IMemAPI *api = nullptr;
};

void drain()
{
    // Posted events, deferred deletions among them, are delivered first, then one pass handles
    // whatever else is pending.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_MixerBuildAndBind(benchmark::State &state)
{
    Service service;
    if (!service.loaded()) {
        state.SkipWithError("the reference data folder does not load");
        return;
    }
    NoServices services;
    auto *addOn = new LayerAddOn;
    addOn->GP_initialize(service.api, &services);
    double rss = 0;
    // Only the window's creation and its binding are timed; draining, reading the memory and
    // deleting the window are paused.
    for (auto _ : state) {
        QWidget *window = addOn->GP_create(0, nullptr);
        IEditorExtensions *page = addOn->GP_extension(window, nullptr);
        page->EX_postInitialize(service.api);
        state.PauseTiming();
        drain();
        // Read after draining but before the window is deleted, so the counter reflects the mixer
        // open; it keeps the last round's value.
        rss = residentMB();
        delete window;
        drain();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = rss;
    addOn->Release();
}
BENCHMARK(BM_MixerBuildAndBind)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MultiReceivedWithMixerOpen(benchmark::State &state)
{
    Service service;
    VirtualInstrument instrument;
    if (!service.loaded() || !instrument.load(service.folder.path() + QStringLiteral("/VOZIVUDI/RX1_2"))) {
        state.SkipWithError("the reference data folder does not load");
        return;
    }
    InstrumentPort port(instrument);
    // From here what the service sends reaches the instrument through the port, and the
    // instrument's answers collect on pending.
    service.api->MAPI_associate(&port, nullptr, 0, nullptr);
    auto *zantor = dynamic_cast<ZantorIMemAPI *>(service.api);
    ReceiveEnd end;
    end.service = zantor;
    NoServices services;
    auto *addOn = new LayerAddOn;
    addOn->GP_initialize(service.api, &services);
    QWidget *window = addOn->GP_create(0, nullptr);
    auto *page = dynamic_cast<LayerIEditorExtensions *>(addOn->GP_extension(window, nullptr));
    page->EX_postInitialize(service.api);
    window->show();
    drain();

    // Incremented before each use, so the first round fills the pattern with seed 2 and each round
    // receives a different memory.
    unsigned seed = 1;
    long messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another memory every time, every part in a bank the editor knows.
        instrument.fillPattern(++seed);
        for (int part = 0; part < 16; ++part) {
            // Part p's address is 0x37, p, 0x00; a dump shorter than two bytes is left as it is.
            QByteArray address = QByteArray::fromHex("370000");
            address[1] = char(part);
            QByteArray data = instrument.dumpData(address);
            if (data.size() >= 2) {
                data[0] = 0x3F;
                data[1] = 0x08;
                instrument.setDumpData(address, data);
            }
        }
        end.done = false;
        // The request is made under the lock; its messages reach the instrument through write,
        // which queues the dumps on pending before requestMultiBulk returns.
        service.api->MAPI_lock(true);
        zantor->synthMemory()->requestMultiBulk(&end, 30);
        service.api->MAPI_lock(false);
        // Every message but the last; answers to requests made meanwhile queue up.
        while (port.pending.size() > 1) {
            const QByteArray m = port.pending.front();
            port.pending.pop_front();
            service.api->MAPI_readMIDIFromPort(0, m.constData(), int(m.size()), true, false);
            ++messages;
        }
        if (port.pending.empty()) {
            state.SkipWithError("the instrument sent nothing to receive");
            break;
        }
        const QByteArray last = port.pending.front();
        port.pending.pop_front();
        state.ResumeTiming();
        // Only this last message and the refresh it sets off are timed.
        service.api->MAPI_readMIDIFromPort(0, last.constData(), int(last.size()), true, false);
        // No time limit: the loop ends only when the queued refresh sets done.
        while (!end.done)
            QCoreApplication::processEvents();
        drain();
        state.PauseTiming();
        ++messages;
        // Leftover replies or any reported error mean the receive did not end with the message
        // that was timed.
        if (!port.pending.empty() || end.errors) {
            state.SkipWithError("the receive did not end with the last message");
            break;
        }
        // The instrument's own value for part 16's volume, address 0x37 0x0F 0x0D, compared with
        // what the service now holds for part index 15; the check runs only when that strip's
        // fader holds a memory API pointer.
        const QByteArray volume = instrument.parameter(QByteArray::fromHex("370F0D"), 1);
        if (page->strip(15)->ChannelFader->m_memAPI
            && service.api->MAPI_getIndParam(0x37, 0x0D, 15, false, nullptr) != uchar(volume.at(0))) {
            state.SkipWithError("the received multi is not in the memory");
            break;
        }
        state.ResumeTiming();
    }
    // kAvgIterations divides by the round count, so 20 rounds of 60 messages each report 60.
    state.counters["messages"] = benchmark::Counter(double(messages), benchmark::Counter::kAvgIterations);
    // Read after the last round, with the mixer still open.
    state.counters["rss_MB"] = residentMB();
    delete window;
    addOn->Release();
}
BENCHMARK(BM_MultiReceivedWithMixerOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}

#include "pages.moc"
