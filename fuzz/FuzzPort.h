// The instrument port of a fuzz run. It swallows what the code under test
// sends, but touches every byte handed over, so a message built or sized
// past its buffer is caught where it leaves. Also how fuzz input is cut
// into the messages a port hands on.
#pragma once

#include "interfaces/TMIDIProxyInOut.h"

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Cuts bytes into messages as a port hands them on: each ends at an F7,
// which it keeps, or at the end of the bytes. f(first, last) sees each
// message's bytes [first, last), never an empty one.
template <class F>
void forEachMessage(const uint8_t *data, size_t size, F &&f)
{
    size_t begin = 0;
    while (begin < size) {
        size_t end = begin;
        while (end < size && data[end] != 0xF7)
            ++end;
        f(data + begin, data + (end < size ? end + 1 : size));
        begin = end + 1;
    }
}

class Port : public TMIDIProxyInOut
{
public:
    int read(int, const void *, bool, bool) override { return 0; }
    int write(int count, const void *bytes) override
    {
        const uint8_t *p = static_cast<const uint8_t *>(bytes);
        for (int i = 0; i < count; ++i)
            sum += p[i];
        return 1;
    }
    QUuid portIdentity(int) const override { return QUuid(); }
    KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
    void setReceiveChannelMessages(bool) override {}
    bool receiveChannelMessages() const override { return false; }
    unsigned sum = 0;
};

} // namespace Fuzz
