// Sends a message and waits for the answer the service reports through
// msgReceived, or for a time-out.
#pragma once

#include "interfaces/IMemAPI.h"
#include "memapi/memapi_global.h"

#include <QObject>

#include <condition_variable>
#include <mutex>

class KELVA_MEMAPI_EXPORT TResponseHandler_KELVA : public QObject
{
    Q_OBJECT
public:
    // Registers with the service (MAPI_setIncomingMidiMsgParamChangeHandle).
    explicit TResponseHandler_KELVA(IMemAPI &service);
    // Unregisters when wait has not done so.
    ~TResponseHandler_KELVA() override;

    // Sends the bytes (when length > 0) and waits up to timeoutMs for an
    // answer; a failed send does not wait. Returns the answer's code when it
    // is not 0, else 0 for an answer in time and KResult::Timeout (1460)
    // without one. Unregisters before it returns.
    virtual KRESULT wait(const void *bytes, int length, int timeoutMs);
    virtual void match(const unsigned char *bytes, int length);
    virtual void match(short element, short param, short channel);

    // Any thread, also the waiting one (before or during its wait).
    void msgReceived(KRESULT code);

private:
    void unregister();

    IMemAPI *m_service;
    KRESULT m_result = KResult::Timeout;
    bool m_received = false;
    bool m_registered = false;
    // Standard primitives: Qt's wait releases its mutex where thread checkers
    // cannot see it.
    std::condition_variable m_answered;
    std::mutex m_mutex;
};
