/*
 * Carries Unix signals onto the event loop through a socket pair. The handler writes the signal's
 * number into one end; a notifier on the other end wakes take(), which emits requested() in
 * ordinary code, where logging and slots may run. The pair is global because a signal handler
 * receives no object.
 */
#include "platform/instance/terminationrequests.h"

#include "platform/seams/logging.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace oxel {

#if defined(Q_OS_UNIX)

namespace {

// The handler only writes the signal's number into this pair; everything
// else happens on the event loop.
int g_pair[2] = {-1, -1};
constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationRequests::TerminationRequests(QObject *parent)
    : QObject(parent)
{
    // A pair already open belongs to another object. This one then keeps a null m_notifier, by
    // which its destructor knows to leave the handlers and the pair alone.
    if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) {
        qCWarning(lcStart)
            << "cannot take termination signals: the setup is kept only when the window closes";
        return;
    }
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequests::take);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Once is enough: the next one of these signals acts as usual.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int s : Signals)
        ::sigaction(s, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    if (!m_notifier)
        return;
    // Default handling returns before the descriptors close, so no handler writes to a closed one.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : Signals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void TerminationRequests::take()
{
    unsigned char byte = 0;
    // The socket does not block, so the read fails once the pair is empty and the loop ends.
    while (::read(g_pair[1], &byte, 1) == 1) {
        qCInfo(lcStart) << "asked to end by signal" << int(byte)
                        << "- ending as when the setup window closes";
        Q_EMIT requested(int(byte));
    }
}

#else

TerminationRequests::TerminationRequests(QObject *parent)
    : QObject(parent)
{
}

TerminationRequests::~TerminationRequests() = default;

void TerminationRequests::take() {}

#endif

} // namespace oxel
