// Feeds the transport's assembly of incoming bytes as a MIDI back end hands
// them over: the input is cut into reads (a length byte, its bit 6 the
// back end's system-exclusive flag, then up to 63 bytes), which go to one
// transport kept for the run, so that messages also run across reads and
// inputs. Its push thread hands the collected system-exclusive events on;
// the reader checks every message it gets: an event starts with F0, ends
// with F7 and holds no other status byte, and is no longer than the
// transport collects. Nothing may be read past a read's bytes.
#include "FuzzApp.h"
#include "transport/TMIDITransport.h"

#include <QUuid>

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

class Transport : public TMIDITransport
{
public:
    Transport() : TMIDITransport(nullptr) {}
    int numberOfInputs() const override { return 0; }
    int numberOfOutputs() const override { return 0; }
    QUuid getInpPortDescriptor(int) const override { return QUuid(); }
    QUuid getOutPortDescriptor(int) const override { return QUuid(); }
    int openInput(int) override { return 0; }
    int closeInput() override { return 0; }
    int openOutput(int) override { return 0; }
    int closeOutput() override { return 0; }
    int outputData(int length, const void *) override { return length; }
};

class Reader : public TMIDIReaderRefConInterface
{
public:
    int read(int count, const void *bytes, bool, bool) override
    {
        const auto *b = static_cast<const uint8_t *>(bytes);
        if (count <= 0 || !b)
            std::abort();
        unsigned sum = 0;
        for (int i = 0; i < count; ++i)
            sum += b[i];
        touched += sum;
        if (b[0] == 0xF0) {
            if (count > TMIDITransport::MaxSysExSize || b[count - 1] != 0xF7)
                std::abort();
            for (int i = 1; i + 1 < count; ++i)
                if (b[i] >= 0x80)
                    std::abort();
        }
        return count;
    }
    std::atomic<unsigned> touched{0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_transport");
    static Reader reader;
    static Transport *transport = [] {
        auto *t = new Transport; // lives for the run
        t->registerMIDIobserver(&reader);
        t->startPusherThread();
        return t;
    }();
    size_t i = 0;
    while (i < size) {
        const int length = data[i] & 0x3F;
        const bool sysEx = (data[i] & 0x40) != 0;
        ++i;
        const int n = int(std::min<size_t>(size_t(length), size - i));
        if (n > 0) {
            // Each read's bytes in an allocation of their own, so that a read
            // past them is seen.
            std::vector<uint8_t> chunk(data + i, data + i + n);
            transport->read(n, chunk.data(), sysEx, !sysEx);
        }
        i += size_t(n);
    }
    return 0;
}
