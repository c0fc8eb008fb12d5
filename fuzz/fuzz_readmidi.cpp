// Feeds arbitrary bytes to the service's incoming MIDI on the instrument's
// port while a request runs, as the editor component's pusher thread hands
// them on. The first byte picks the request (bits 0-2), the special-request
// interval (bit 7) and how the messages arrive: as they are (bit 6 clear),
// without their leading F0 and flagged as system-exclusive (bit 6 set), and
// with the system-exclusive flag although the F0 is there (bit 5). The rest
// is cut into messages at every F7, each handed over in a buffer of exactly
// its own length, so that reading beyond the length the service was given
// is caught.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzPort.h"
#include "FuzzService.h"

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
        if (Fuzz::useReferenceData(s.dir.path())) {
            const Fuzz::Service service = Fuzz::openService(s.dir.path(), {&s.port});
            s.api = service.api;
            s.root = service.root;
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
    Fuzz::ensureApplication("fuzz_readmidi");

    Shared &s = shared();
    if (!s.api || size == 0)
        return 0;
    const uint8_t pick = data[0];
    start(s, pick);
    const bool stripF0 = pick & 0x40;
    const bool flagged = stripF0 || (pick & 0x20);
    Fuzz::forEachMessage(data + 1, size - 1, [&](const uint8_t *first, const uint8_t *last) {
        if (stripF0 && *first == 0xF0)
            ++first;
        std::vector<uint8_t> message(first, last);
        // An empty message is handed over as what it is: no bytes.
        s.api->MAPI_readMIDIFromPort(0, message.empty() ? nullptr : message.data(), int(message.size()), flagged,
                                     false);
    });
    s.api->MAPI_lock(true);
    s.root->stopBulkRequest();
    s.api->MAPI_lock(false);
    return 0;
}

#include "fuzz_readmidi.moc"
