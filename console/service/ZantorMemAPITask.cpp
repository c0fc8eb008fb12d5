/*
 * The service's notification thread. run drains the addresses the multi map queued as changed,
 * fires each one's observers through the service, then sleeps until woken. processSingleElement
 * walks one block's dirty records from last to first and alerts the proxy with each parameter's
 * device address.
 */
#include "service/ZantorMemAPITask.h"

#include "service/ZantorIMemAPI.h"

#include "memapi/MemoryLock.h"
#include "utilities/Utilities.h"

ZantorMemAPITask::ZantorMemAPITask(IMemAPI *owner)
    : MemAPITask_KELVA(owner)
{
}

ZantorMemAPITask::~ZantorMemAPITask() = default;

void ZantorMemAPITask::run()
{
    if (!m_service || m_terminate.load())
        return;
    // Only the service type can feed the queue; any other owner ends the thread at once.
    auto *owner = dynamic_cast<ZantorIMemAPI *>(m_service);
    if (!owner)
        return;
    while (!m_terminate.load()) {
        int element = 0, channel = 0, param = 0;
        // One pass takes everything queued so far, also what was queued
        // before the last wake-up was counted.
        while (!m_terminate.load() && owner->takeChangedAddress(element, channel, param))
            owner->trigerMemAPITask(element, param, channel);
        if (!m_terminate.load())
            waitForAlert();
    }
}

void ZantorMemAPITask::processSingleElement(int element)
{
    auto *owner = dynamic_cast<ZantorIMemAPI *>(m_service);
    if (!owner || m_terminate.load())
        return;
    const unsigned int mask = owner->MAPI_lcdFlags(nullptr) | owner->MAPI_smFlags(nullptr);
    unsigned char blockFlags = 0;
    unsigned char *paramFlags = nullptr;
    int count = owner->MAPI_getBlkAndParamDirtyFlag(element, blockFlags, paramFlags);
    // Nothing to send unless the block's flags share a bit with MAPI_lcdFlags or MAPI_smFlags.
    if (count <= 0 || !(blockFlags & mask))
        return;
    while (!m_terminate.load() && count >= 1) {
        // A try-lock retried every millisecond, so termination is still noticed while another
        // thread holds the memory lock.
        MemoryTryLock lock(owner);
        if (!lock.owns()) {
            NS_Utilities::milisecondDelay(1);
            continue;
        }
        --count;
        unsigned char address[3] = {};
        // The address bytes go to alertProxy in the order 0, 2, 1.
        if (owner->MAPI_getParamAddress(element, count, address) == 0)
            alertProxy(address[0], address[2], address[1]);
    }
}
