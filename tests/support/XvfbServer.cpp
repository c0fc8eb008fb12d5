/*
 * Starts Xvfb as a child process on a display number it picks itself, and points this process at
 * it through DISPLAY. The child writes that number to a pipe once it takes clients, and start()
 * reads it byte by byte until a newline, a closed pipe or the time-out. A second start() while the
 * child runs does nothing. A failed start ends the child, and the reason stays in error().
 */
#include "support/XvfbServer.h"

#include "support/ChildProcess.h"

#include <QByteArray>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(int timeoutMs)
{
    if (m_pid > 0)
        return true;
    const QByteArray xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toLocal8Bit();
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (Debian package xvfb; scripts/install-deps.sh installs it)");
        return false;
    }
    // O_CLOEXEC keeps both ends out of any other child this process starts. Only Xvfb's own copy
    // of the write end is made inheritable again.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("Xvfb: pipe failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Made before the fork: between fork and exec only async-signal-safe calls.
    const std::string fd = std::to_string(ready[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = QStringLiteral("Xvfb: fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect; the changed parent pid shows that,
        // and the child leaves without running Xvfb.
        if (::getppid() != parent)
            ::_exit(127);
        // The write end stays open across exec: Xvfb writes its display there.
        ::fcntl(ready[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execv(xvfb.constData(), const_cast<char *const *>(argv));
        ::_exit(127);
    }
    m_pid = pid;
    ::close(ready[1]);

    // The display number, then a new line, once the server takes clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // For example, the bytes "3\n" give number "3" and then the display ":3". A poll that times
    // out or fails only loops back, so the deadline check ends the wait.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_error = QStringLiteral("Xvfb did not report its display within %1 ms").arg(timeoutMs);
            break;
        }
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(ready[0], &c, 1);
        // A read of 0 means no write end is open any more: the parent closed its copy above, so
        // Xvfb has exited.
        if (n <= 0) {
            m_error = QStringLiteral("Xvfb ended at start without a display");
            break;
        }
        if (c == '\n') {
            m_display = QStringLiteral(":") + QString::fromStdString(number);
            break;
        }
        number += c;
    }
    ::close(ready[0]);
    // An empty display covers both the time-out and an early exit; stop() ends the child and
    // clears m_pid.
    if (m_display.isEmpty()) {
        stop();
        return false;
    }
    qputenv("DISPLAY", m_display.toLocal8Bit());
    return true;
}

void XvfbServer::stop()
{
    if (m_pid <= 0)
        return;
    TestSupport::endChildProcess(m_pid);
    m_pid = -1;
}
