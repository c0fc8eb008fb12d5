/*
 * A request and answer handshake: the constructor registers with the service, wait sends the bytes
 * and blocks until msgReceived stores an answer or the time runs out, then unregisters. m_result,
 * m_received and the condition variable are shared under m_mutex.
 */
#include "TResponseHandler_KELVA.h"

#include <chrono>

TResponseHandler_KELVA::TResponseHandler_KELVA(IMemAPI &service)
    : m_service(&service)
{
    m_registered = true;
    m_service->MAPI_setIncomingMidiMsgParamChangeHandle(this);
}

TResponseHandler_KELVA::~TResponseHandler_KELVA()
{
    unregister();
}

void TResponseHandler_KELVA::unregister()
{
    // The flag makes unregistering happen once, from wait or the destructor.
    if (!m_registered)
        return;
    m_registered = false;
    m_service->MAPI_setIncomingMidiMsgParamChangeHandle(nullptr);
}

void TResponseHandler_KELVA::msgReceived(KRESULT code)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_result = code;
    m_received = true;
    m_answered.notify_all();
}

KRESULT TResponseHandler_KELVA::wait(const void *bytes, int length, int timeoutMs)
{
    bool sent = true;
    if (length > 0)
        sent = m_service->MAPI_writeMIDI(bytes, length) == KResult::Ok;

    KRESULT result;
    bool received;
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        if (sent) {
            // The predicate keeps an answer that came before the wait.
            m_answered.wait_for(locker, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                                [this] { return m_received; });
        }
        result = m_result;
        received = m_received;
    }
    unregister();
    // m_result starts at Timeout, so no answer, or a failed send with none, gives Timeout; an
    // answer with code 7 returns 7.
    if (result != KResult::Ok)
        return result;
    return received ? KResult::Ok : KResult::Timeout;
}

void TResponseHandler_KELVA::match(const unsigned char *, int) {}

void TResponseHandler_KELVA::match(short, short, short) {}
