// Feeds arbitrary bytes to the bulk receive path of both memory maps (built
// from the reference data folder) while a request runs: the first byte picks
// the request, the rest is cut into messages at every F7, each given a
// leading F0 when it lacks one, as the memory root hands them on. No message
// may make the engine read beyond the bytes it was given or store outside a
// block or a stored voice.
#include "FuzzData.h"
#include "FuzzPort.h"
#include "model/CPrmCtrl.h"
#include "model/CBulk.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Fuzz::Port;

bool copyData(const QString &to)
{
    return Fuzz::copyReferenceData(QStringLiteral(KELVA_SOURCE_DIR "/data/VOZIVUDI"), to);
}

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
        qputenv("HOME", QFile::encodeName(s.dir.path()));
        if (copyData(s.dir.path())) {
            CPrmCtrl::setModuleFolder(s.dir.path());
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
    static int argc = 1;
    static char name[] = "fuzz_bulkrx";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    Shared &s = shared();
    if (!s.multi || size == 0)
        return 0;
    start(s, data[0]);
    size_t begin = 1;
    while (begin < size) {
        size_t end = begin;
        while (end < size && data[end] != 0xF7)
            ++end;
        // Exactly the message's bytes, in a buffer of its own size, so a read
        // beyond them is caught.
        std::vector<uint8_t> message;
        if (data[begin] != 0xF0)
            message.push_back(0xF0);
        message.insert(message.end(), data + begin, data + (end < size ? end + 1 : size));
        const int length = int(message.size());
        s.multi->GetBulk()->MidiRecieve(message.data(), length);
        s.voice->GetBulk()->MidiRecieve(message.data(), length);
        begin = end + 1;
    }
    s.multi->GetBulk()->StopRequests();
    s.voice->GetBulk()->StopRequests();
    return 0;
}
