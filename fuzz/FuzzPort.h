// The instrument port of a fuzz run. It swallows what the code under test
// sends, but touches every byte handed over, so a message built or sized
// past its buffer is caught where it leaves.
#pragma once

#include "interfaces/TMIDIProxyInOut.h"

#include <cstdint>

namespace Fuzz {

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
