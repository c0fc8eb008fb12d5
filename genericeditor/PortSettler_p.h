// Reads the host's port lists of the component's proxies after the settle
// pauses without standing on the GUI thread: each pause is a timer, so the
// event loop paints and handles input meanwhile. A proxy's refresh holds its
// outgoing messages and defers its port selections until both of its lists
// are read (TInputOutput_KELVA::beginRefresh); the proxies settle side by
// side, each with its own two pauses.
//
// Threads: GUI thread only (the component asks for it there; elsewhere it
// reads the lists itself and may sleep). Each step takes the component
// mutex, which keeps the proxy alive, and finds the proxy again by its
// index and the connection it belongs to, so a step after MPDisconnect or a
// new MPConnect does nothing.
#pragma once

#include <QObject>

#include <cstdint>
#include <map>

class CompIMPInitialise_KELVA;

namespace Internal {

class PortSettler : public QObject
{
public:
    explicit PortSettler(CompIMPInitialise_KELVA *component);

    // Under the component mutex. Refreshes proxy index of connection
    // generation: a refresh that has not read its input list yet covers the
    // request; one past it reads both lists once more before it ends.
    void request(int index, uint64_t generation);
    // Whether a refresh of the connection is under way.
    bool settling(uint64_t generation) const;

private:
    struct Pass
    {
        uint64_t generation = 0;
        int next = 0;       // the direction read at the next step
        bool again = false; // read both lists once more before ending
    };
    void schedule(int index, uint64_t generation, int direction);
    void step(int index, uint64_t generation, int direction);

    CompIMPInitialise_KELVA *m_component;
    std::map<int, Pass> m_passes; // index -> the refresh under way
};

} // namespace Internal
