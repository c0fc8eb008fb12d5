// The Qt application the server starts when the host has none. It is pumped
// by a 1 ms timer on the host's event loop instead of running its own loop.
#pragma once

#include "platform/HostEventLoopTimer.h"

#include <QApplication>

namespace Internal {

class CApplication : public QApplication
{
public:
    // argc must outlive the application.
    explicit CApplication(int &argc);
    ~CApplication() override;

private:
    KHost::EventLoopTimerRef m_pumpTimer = nullptr;
};

} // namespace Internal
