#include "support/JackServer.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void quiet(const char *)
{
}

// How long a server asked to end may take before it is killed. Without
// clients it ends within a second; a client that died without closing holds
// it up for twelve client time-outs (its removal waits for cycles it never
// ends), which is not waited out.
constexpr int EndGraceMs = 20000;

// Whether a client can join the server now.
bool serverTakesClients(const QByteArray &name)
{
    jack_status_t status = jack_status_t(0);
    jack_client_t *client =
        jack_client_open("kelva-test-wait", jack_options_t(JackNoStartServer | JackServerName), &status,
                         name.constData());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

// JACK keeps its servers in a registry of eight slots in shared memory, and
// a slot is given back only to a server of the same name. Test servers have
// names of their own, so those of killed tests (a test that timed out) fill
// the registry for good and every later server is refused ("Too many servers
// already active"). While no JACK server runs on the machine the registry
// holds nothing worth keeping, and the next server makes it anew. Called
// under the machine's test-server lock.
void clearRegistryWhenNoServerRuns()
{
    // libjack maps the registry once per process and keeps it for good, also
    // after its last client closed: a process that has already met a server
    // (a benchmark's second round, a test's second server) would be left on
    // a removed file that no later server writes to, and find none of them.
    // That holds for every process that maps it, not only this one: test
    // processes running side by side take turns with their servers, and one
    // of them must not take the registry from under another between two of
    // that one's servers.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("jackd"))
            return;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/dev/shm/jack-shm-registry"))
            return;
    }
    QFile::remove(QStringLiteral("/dev/shm/jack-shm-registry"));
}

enum class Start { Ready, Ended, TimedOut };

// Waits until the server started as pid takes clients, ends, or timeoutMs
// passed; status is the ended server's.
Start awaitClients(pid_t pid, const QByteArray &name, int timeoutMs, int &status)
{
    const auto ready = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return Start::Ended;
        if (serverTakesClients(name))
            return Start::Ready;
        if (std::chrono::steady_clock::now() > ready)
            return Start::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What a server leaves in /dev/shm when clients of it were still open as it
// ended (a test that stopped half way, or died): a semaphore file for each.
// They are named after the server, whose name no later server takes. Given
// no name, those of every test server that no longer runs go.
void removeFilesOf(const QString &server = QString())
{
    QStringList running;
    if (server.isEmpty()) {
        const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : processes) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly))
                running << QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
        }
    }
    static const QRegularExpression testServer(QStringLiteral("_(kelva-test-[0-9]+-[0-9a-f]+)_"));
    QDir shm(QStringLiteral("/dev/shm"));
    for (const QString &file : shm.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const QRegularExpressionMatch m = testServer.match(file);
        if (!file.startsWith(QLatin1String("jack")) || !m.hasMatch())
            continue;
        const QString name = m.captured(1);
        const bool ended = server.isEmpty() ? running.filter(QStringLiteral("jackd -n %1 ").arg(name)).isEmpty()
                                            : name == server;
        if (ended)
            shm.remove(file);
    }
}

} // namespace

JackServer::JackServer()
    : m_name(QStringLiteral("kelva-test-%1-%2")
                 .arg(::getpid())
                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(12)))
{
    m_log = QDir::temp().filePath(m_name + QStringLiteral(".log"));
}

JackServer::~JackServer()
{
    stop();
    QFile::remove(m_log);
}

QString JackServer::serverOutput() const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

bool JackServer::start(int timeoutMs)
{
    if (running())
        return true;
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        // The wait below asks a server that is still starting; JACK's own
        // complaints about that would only fill the test log.
        jack_set_error_function(&quiet);
        jack_set_info_function(&quiet);
    });

    // One test server at a time on this machine: JACK servers share one
    // registry of shared memory, and clients of one server sometimes fail
    // to open while another server starts or ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)
                          + std::chrono::minutes(5);
    m_lock = ::open("/tmp/kelva-jack-test-server.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_lock < 0) {
        m_error = QStringLiteral("JACK test server: cannot open its lock file: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    while (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_error = QStringLiteral("JACK test server: another test's server held the machine's JACK test lock "
                                     "(/tmp/kelva-jack-test-server.lock) for more than five minutes");
            ::close(m_lock);
            m_lock = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    clearRegistryWhenNoServerRuns();
    removeFilesOf();

    const QByteArray name = m_name.toLocal8Bit();
    m_pid = spawn();
    if (m_pid <= 0) {
        releaseLock();
        return false;
    }

    int status = 0;
    switch (awaitClients(m_pid, name, timeoutMs, status)) {
    case Start::Ready:
        break;
    case Start::Ended:
        m_pid = -1;
        m_error = QStringLiteral("JACK test server \"%1\" ended at start (%2): %3")
                      .arg(m_name,
                           WIFEXITED(status) ? QStringLiteral("exit %1").arg(WEXITSTATUS(status))
                                             : QStringLiteral("signal %1").arg(WTERMSIG(status)),
                           serverOutput());
        releaseLock();
        return false;
    case Start::TimedOut:
        m_error = QStringLiteral("JACK test server \"%1\" took no client within %2 ms: %3")
                      .arg(m_name)
                      .arg(timeoutMs)
                      .arg(serverOutput());
        stop();
        return false;
    }

    m_hadPreviousServer = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
    m_previousServer = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", name);
    return true;
}

pid_t JackServer::spawn()
{
    const QByteArray name = m_name.toLocal8Bit();
    const QByteArray log = m_log.toLocal8Bit();
    const QByteArray jackd = QStandardPaths::findExecutable(QStringLiteral("jackd")).toLocal8Bit();
    if (jackd.isEmpty()) {
        m_error = QStringLiteral("JACK test server: jackd is not installed (Debian package jackd2; "
                                 "scripts/install-deps.sh installs it)");
        return -1;
    }
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "JACK_NO_AUDIO_RESERVATION=", 26) != 0)
            env.emplace_back(*e);
    env.emplace_back("JACK_NO_AUDIO_RESERVATION=1");
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Synchronous mode with a long client time-out: the server waits for a
    // slow client (a loaded machine, a sanitizer build) instead of going on
    // without it and losing what it had to pass on in that cycle.
    const char *argv[] = {"jackd", "-n", name.constData(), "-r", "-S", "-t", "10000",
                          "-d", "dummy", "-r", "48000", "-p", "1024", nullptr};
    static const char failed[] = "cannot run jackd\n";

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = QStringLiteral("JACK test server: fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    if (pid == 0) {
        // The server is asked to end when the test process goes, however it
        // ends (strictly: when the thread that started it ends).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execve(jackd.constData(), const_cast<char *const *>(argv), envp.data());
        if (::write(STDERR_FILENO, failed, sizeof(failed) - 1) < 0) {
        }
        ::_exit(127);
    }
    return pid;
}

void JackServer::releaseLock()
{
    if (m_lock >= 0) {
        ::close(m_lock);
        m_lock = -1;
    }
}

void JackServer::stop()
{
    if (m_pid <= 0) {
        releaseLock();
        return;
    }
    if (!WIFEXITED(TestSupport::endChildProcess(m_pid, EndGraceMs))) {
        // Ended by a signal (killed, or by the second SIGPIPE of a shutdown
        // that wrote to clients already gone): it never gave its registry
        // slot back, nor its shared memory. JACK gives a dead server's slot
        // to a server of the same name, which clears what the dead one
        // left; that one has no clients and ends cleanly.
        const pid_t again = spawn();
        int status = 0;
        if (again > 0 && awaitClients(again, m_name.toLocal8Bit(), 20000, status) != Start::Ended)
            TestSupport::endChildProcess(again, EndGraceMs);
    }
    m_pid = -1;
    removeFilesOf(m_name);
    releaseLock();
    if (m_hadPreviousServer)
        qputenv("JACK_DEFAULT_SERVER", m_previousServer);
    else
        qunsetenv("JACK_DEFAULT_SERVER");
}
