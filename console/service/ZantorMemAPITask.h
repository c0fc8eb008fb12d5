// The service's notification thread: turns the addresses that the multi map
// queued as changed by side effects (links, solo and mute rules, remote
// surface, dumps) into observer notifications, on its own thread. Observers
// that live on the GUI thread defer themselves from there.
//
// Made by the service on first use of MAPI_memApiTaskObject, owned by it and
// stopped with requestTermination before anything it reads is deleted.
#pragma once

#include "console/console_global.h"

#include "memapi/MemAPITask_KELVA.h"

class KELVA_CONSOLE_EXPORT ZantorMemAPITask : public MemAPITask_KELVA
{
    Q_OBJECT
public:
    explicit ZantorMemAPITask(IMemAPI *owner);
    // The owner has stopped the thread.
    ~ZantorMemAPITask() override;

    // The thread: drains the queue, sleeps until the next alert, until
    // termination is requested.
    void run() override;
    // Alerts every parameter of one block of the multi map, last to first.
    void processSingleElement(int element) override;
};
