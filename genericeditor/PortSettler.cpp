/*
 * Drives each proxy's refresh as a chain of timer steps. request calls beginRefresh and schedules
 * the input read, that step schedules the output read, and the output step either ends the refresh
 * or starts another round. Passes are keyed by proxy index and stamped with the connection
 * generation, so a timer whose pass was replaced or dropped stops at once.
 */
#include "genericeditor/PortSettler_p.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"

#include <QTimer>

namespace Internal {

PortSettler::PortSettler(CompIMPInitialise_KELVA *component) : m_component(component)
{
}

void PortSettler::request(int index, uint64_t generation)
{
    TInputOutput_KELVA *proxy = m_component->inputOutput(index);
    if (!proxy)
        return;
    auto it = m_passes.find(index);
    // While next is still 0, the coming input read covers this request; once it is 1 the input
    // list may predate the change, so again asks for one more round.
    if (it != m_passes.end() && it->second.generation == generation) {
        if (it->second.next == 1)
            it->second.again = true;
        return;
    }
    m_passes[index] = Pass{generation, 0, false};
    proxy->beginRefresh();
    schedule(index, generation, 0);
}

bool PortSettler::settling(uint64_t generation) const
{
    for (const auto &pass : m_passes)
        if (pass.second.generation == generation)
            return true;
    return false;
}

void PortSettler::schedule(int index, uint64_t generation, int direction)
{
    QTimer::singleShot(TInputOutput_KELVA::portListSettleDelay(), this,
                       [this, index, generation, direction] { step(index, generation, direction); });
}

void PortSettler::step(int index, uint64_t generation, int direction)
{
    std::lock_guard<std::recursive_mutex> lock(m_component->mutex());
    auto it = m_passes.find(index);
    if (it == m_passes.end() || it->second.generation != generation || it->second.next != direction)
        return;
    TInputOutput_KELVA *proxy = m_component->connectionGeneration() == generation ? m_component->inputOutput(index)
                                                                                   : nullptr;
    if (!proxy) {
        m_passes.erase(it);
        return;
    }
    if (direction == 0) {
        // A request from here on is not covered by this read.
        it->second.next = 1;
        proxy->readPortList(0);
        schedule(index, generation, 1);
        return;
    }
    proxy->readPortList(1);
    if (it->second.again) {
        // A new round without endRefresh keeps messages held and selections deferred throughout.
        it->second = Pass{generation, 0, false};
        schedule(index, generation, 0);
        return;
    }
    m_passes.erase(it);
    // Last: it applies the ports chosen meanwhile and lets held messages go.
    proxy->endRefresh();
}

} // namespace Internal
