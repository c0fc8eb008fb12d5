// A JACK server of a test's own: jackd on its dummy driver (no sound card,
// no real-time rights needed) under a name no other test uses, so that
// parallel test runs never meet. Test servers take turns on a machine (a
// lock file): JACK servers share a registry of shared memory, and a client
// sometimes fails to open while another server starts or ends. start() also points this process (and the
// processes it starts later) at it through JACK_DEFAULT_SERVER; the server
// ends with the object, or with the test process should that die first.
//
//   JackServer jack;
//   ASSERT_TRUE(jack.start()) << jack.error().toStdString();
//
// A test that crosses real ports fails when the server cannot start; it
// does not skip.
#pragma once

#include <QString>

#include <sys/types.h>

class JackServer
{
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer &) = delete;
    JackServer &operator=(const JackServer &) = delete;

    // Starts the server and waits until it takes clients, at most timeoutMs.
    // False with the reason (and the server's own output) in error().
    bool start(int timeoutMs = 20000);

    // Ends the server, which gives its slot in JACK's registry of eight
    // servers back. Close the test's own clients first: a server that ends
    // with clients open may die on their way out, and one that a dead
    // client holds up is killed; either is then run once more under its
    // name, which has JACK take the slot back. JACK_DEFAULT_SERVER is put
    // back. Idempotent.
    void stop();

    bool running() const { return m_pid > 0; }
    QString name() const { return m_name; }
    QString error() const { return m_error; }
    // What the server has written so far (its complaints about clients,
    // late cycles), for a test's failure message.
    QString serverOutput() const;

private:
    // Starts jackd under this server's name; -1 with error() set on failure.
    pid_t spawn();
    void releaseLock();

    QString m_name;
    QString m_log;
    QString m_error;
    QByteArray m_previousServer;
    bool m_hadPreviousServer = false;
    pid_t m_pid = -1;
    int m_lock = -1;
};
