// Feeds arbitrary bytes to the service's incoming MIDI on the instrument's
// port while a request runs, as the editor component's pusher thread hands
// them on. The first byte picks the request (bits 0-2), the special-request
// interval (bit 7) and how the messages arrive: as they are (bit 6 clear),
// without their leading F0 and flagged as system-exclusive (bit 6 set), and
// with the system-exclusive flag although the F0 is there (bit 5). The rest
// is cut into messages at every F7, each handed over in a buffer of exactly
// its own length, so that reading beyond the length the service was given
// is caught.
#include "FuzzData.h"
#include "FuzzPort.h"
#include "interfaces/IUnknownIID.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "service/CSynthMemory.h"
#include "service/MemAPI_Factory.h"
#include "service/ZantorIMemAPI.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// The session object's slots, connected by the starters' signature texts.
class Receiver : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> reports{0};
public slots:
    void onRcvProgressChanged(int) { ++reports; }
    void OnRcvErrorOccured(int) { ++reports; }
    void onRcvBulk() { ++reports; }
    void onRcvIdentityReply() { ++reports; }
};

bool copyData(const QString &to)
{
    return Fuzz::copyReferenceData(QStringLiteral(KELVA_SOURCE_DIR "/data/VOZIVUDI"), to);
}

struct Shared
{
    QTemporaryDir dir;
    Fuzz::Port port;
    Receiver receiver;
    IMemAPI *api = nullptr;
    CSynthMemory *root = nullptr;
};

Shared &shared()
{
    static Shared s;
    static bool tried = false;
    if (!tried && s.dir.isValid()) {
        tried = true;
        // The preset-voice cache a finished preset request writes stays here.
        qputenv("HOME", QFile::encodeName(s.dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(s.dir.path() + QStringLiteral("/data")));
        if (copyData(s.dir.path())) {
            CPrmCtrl::setModuleFolder(s.dir.path());
            // The service lives for the whole run, as it does in the editor.
            void *out = nullptr;
            IKUnknown *factory = MemAPI_Factory();
            if (factory && factory->QueryInterface(IID_IMemAPI(), &out) == KResult::Ok) {
                auto *api = static_cast<IMemAPI *>(out);
                auto *service = dynamic_cast<ZantorIMemAPI *>(api);
                CSynthMemory *root = service ? service->synthMemory() : nullptr;
                if (root && root->multiMap() && root->voiceMap()) {
                    api->MAPI_associate(&s.port, nullptr, 0, nullptr);
                    s.api = api;
                    s.root = root;
                }
            }
        }
    }
    return s;
}

void start(Shared &s, uint8_t pick)
{
    const int interval = pick & 0x80 ? 10 : -1;
    s.api->MAPI_lock(true);
    switch (pick & 0x07) {
    case 0: s.root->requestMultiBulk(&s.receiver, interval); break;
    case 1: s.root->requestUserVoiceBulk(0, &s.receiver, interval); break;
    case 2: s.root->requestUserVoiceBulk(3, &s.receiver, interval); break;
    case 3: s.root->requestPresetVoiceBulk(&s.receiver, interval); break;
    case 4: s.root->requestEditBuffBulk(&s.receiver, interval); break;
    case 5: s.root->sendIdentityReqBulk(&s.receiver); break;
    default: break;
    }
    s.api->MAPI_lock(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_readmidi";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    Shared &s = shared();
    if (!s.api || size == 0)
        return 0;
    const uint8_t pick = data[0];
    start(s, pick);
    const bool stripF0 = pick & 0x40;
    const bool flagged = stripF0 || (pick & 0x20);
    size_t begin = 1;
    while (begin < size) {
        size_t end = begin;
        while (end < size && data[end] != 0xF7)
            ++end;
        size_t first = begin;
        if (stripF0 && data[first] == 0xF0)
            ++first;
        const size_t last = end < size ? end + 1 : size;
        std::vector<uint8_t> message(data + first, data + last);
        // An empty message is handed over as what it is: no bytes.
        s.api->MAPI_readMIDIFromPort(0, message.empty() ? nullptr : message.data(), int(message.size()), flagged,
                                     false);
        begin = end + 1;
    }
    s.api->MAPI_lock(true);
    s.root->stopBulkRequest();
    s.api->MAPI_lock(false);
    return 0;
}

#include "fuzz_readmidi.moc"
