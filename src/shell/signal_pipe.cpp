/*
 * Turns SIGINT and SIGTERM into calls on the thread that owns the object through a self-pipe: the
 * handler writes the signal number as one byte, a socket notifier on the read end wakes the event
 * loop, and OnReadable drains the pipe, calling the callback once per byte.
 */
#include "shell/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace gpr {

namespace {
// One pipe per process, because the handler has no way to reach an object.
int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
    // write may change errno, and the handler can interrupt code that is about to read it, so
    // errno is restored.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    // A full pipe drops the byte: a close is already on its way.
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &b, 1);
    errno = saved;
}
}  // namespace

SignalPipe::SignalPipe(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    // A second instance keeps the first one's handlers and reports Ok() false.
    if (g_pipe[0] >= 0) return;  // one per process
    // Non-blocking, so the handler never blocks on a full pipe and the read loop ends once the
    // pipe is empty.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    m_ok = true;
}

SignalPipe::~SignalPipe() {
    if (!m_ok) return;
    // Default handling comes back before the pipe closes, so a late signal ends the process and
    // never writes to a closed descriptor.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    m_notifier.reset();
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalPipe::OnReadable() {
    unsigned char buf[16];
    ssize_t n;
    while ((n = read(g_pipe[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (m_onSignal) m_onSignal(buf[i]);
}

}  // namespace gpr
