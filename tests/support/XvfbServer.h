// A virtual X server of a test's own (Xvfb), for tests that need native
// windows: the server picks a free display number, so parallel tests never
// meet, and start() points this process at it (DISPLAY) before the test
// creates its application on the xcb platform. The server ends with the
// object, or with the test process should that die first.
//
// A test that needs a native window fails when the server cannot start; it
// does not skip.
#pragma once

#include <QString>

#include <sys/types.h>

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts the server (one screen of 1280 x 1024 x 24) and waits until it
    // takes clients, at most timeoutMs. False with the reason in error().
    bool start(int timeoutMs = 20000);
    void stop();

    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    QString m_display;
    QString m_error;
    pid_t m_pid = -1;
};
