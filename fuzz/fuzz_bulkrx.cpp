// Feeds arbitrary bytes to the bulk receive path of both memory maps (built
// from the reference data folder) while a request runs: the first byte picks
// the request, the rest is cut into messages at every F7, each given a
// leading F0 when it lacks one, as the memory root hands them on. No message
// may make the engine read beyond the bytes it was given or store outside a
// block or a stored voice.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzPort.h"
#include "model/CPrmCtrl.h"
#include "model/CBulk.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Fuzz::Port;

struct Shared
{
    QTemporaryDir dir;
    Port port;
    std::unique_ptr<CPrmCtrl> multi;
    std::unique_ptr<CPrmCtrl> voice;
};

Shared &shared()
{
    static Shared s;
    if (!s.multi && s.dir.isValid()) {
        // The preset-voice cache a finished preset request writes stays here.
        if (Fuzz::useReferenceData(s.dir.path())) {
            auto multi = std::make_unique<CPrmCtrl>();
            auto voice = std::make_unique<CPrmCtrl>();
            if (multi->CreatePrmCtrl(0) && voice->CreatePrmCtrl(1)) {
                multi->SetMIDI(&s.port, 0);
                voice->SetMIDI(&s.port, 0);
                s.multi = std::move(multi);
                s.voice = std::move(voice);
            }
        }
    }
    return s;
}

void start(Shared &s, uint8_t pick)
{
    CBulk *multi = s.multi->GetBulk();
    CBulk *voice = s.voice->GetBulk();
    const int interval = pick & 0x80 ? 10 : -1;
    switch (pick & 0x07) {
    case 0: multi->MultiReq(interval); break;
    case 1: voice->BulkReq(0, interval); break;
    case 2: voice->BulkReq(3, interval); break;
    case 3: voice->PresetBulkReq(0, interval); break;
    case 4: multi->ZantorEditBuffBulkReq(interval); break;
    case 5: voice->IdentityReq(); break;
    default: multi->ClearRxStatusAll(); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_bulkrx");

    Shared &s = shared();
    if (!s.multi || size == 0)
        return 0;
    start(s, data[0]);
    Fuzz::forEachMessage(data + 1, size - 1, [&s](const uint8_t *first, const uint8_t *last) {
        // Exactly the message's bytes, in a buffer of its own size, so a read
        // beyond them is caught.
        std::vector<uint8_t> message;
        if (*first != 0xF0)
            message.push_back(0xF0);
        message.insert(message.end(), first, last);
        const int length = int(message.size());
        s.multi->GetBulk()->MidiRecieve(message.data(), length);
        s.voice->GetBulk()->MidiRecieve(message.data(), length);
    });
    s.multi->GetBulk()->StopRequests();
    s.voice->GetBulk()->StopRequests();
    return 0;
}
