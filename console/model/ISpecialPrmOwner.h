// What the special parameter rules need of the memory map that owns them:
// the stored bytes of an address, and the changed-address queue that tells
// the pages of an address the rules changed. The memory map implements it;
// the rules never own it.
//
// GetData runs under the parameter memory's lock held by the caller; the
// queue has a lock of its own. Nothing transfers ownership.
#pragma once

#include "console/console_global.h"

#include "model/EditorBlkDefs.h"

class KELVA_CONSOLE_EXPORT ISpecialPrmOwner
{
public:
    // One changed address for the service's notification task.
    struct EditorAddressChange
    {
        int element = 0; // below 4096
        int index = 0;   // below 256
        int sub = 0;     // below 4096
    };

    // The stored bytes of the parameter of MIDI type type at address (data
    // points into the map, valid while the lock is held); false when there is
    // none.
    virtual bool GetData(short type, uchar *address, uchar *&data, uchar &size) = 0;
    // Queues change for the notification task (any thread).
    virtual void EditorAddressChanged(const EditorAddressChange &change) = 0;

protected:
    ~ISpecialPrmOwner() = default;
};
