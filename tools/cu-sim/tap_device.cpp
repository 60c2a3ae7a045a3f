/*
 * Opens the kernel's TUN/TAP clone device, attaches it as a TAP interface with the given name and
 * no packet-info prefix, then sets the interface's up flag through a separate datagram socket.
 * Open must succeed before Read and Write are useful: Read waits with poll and returns one raw
 * Ethernet frame per call, and Write sends one frame per call. Close releases the descriptor and
 * leaves m_fd at -1. The destructor calls it, and Open calls it on each failure, so a failed Open
 * never leaves a descriptor behind.
 */
#include "tap_device.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cusim {

TapDevice::~TapDevice() { Close(); }

bool TapDevice::Open(const std::string& name, std::string& error) {
    // Reopening drops any adapter this object already held.
    Close();
    // IFNAMSIZ counts the terminating zero; the zero-initialised ifreq supplies it, so at most
    // IFNAMSIZ - 1 characters fit.
    if (name.empty() || name.size() >= IFNAMSIZ) {
        error = "adapter name must have 1 to " + std::to_string(IFNAMSIZ - 1) + " characters";
        return false;
    }
    m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        error = std::string("cannot open /dev/net/tun: ") + std::strerror(errno);
        return false;
    }
    ifreq ifr{};
    // With IFF_NO_PI, reads and writes carry bare frames with no extra header in front.
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::memcpy(ifr.ifr_name, name.c_str(), name.size());
    if (::ioctl(m_fd, TUNSETIFF, &ifr) < 0) {
        error = std::string("cannot create TAP adapter ") + name + ": " + std::strerror(errno) +
                (errno == EPERM ? " (needs root or CAP_NET_ADMIN)" : "");
        Close();
        return false;
    }
    // The name is taken back from what the kernel wrote into ifr.
    m_name = ifr.ifr_name;

    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool up = false;
    if (sock >= 0) {
        ifreq req{};
        std::memcpy(req.ifr_name, m_name.c_str(), m_name.size());
        if (::ioctl(sock, SIOCGIFFLAGS, &req) == 0) {
            // IFF_UP is ORed into the current flags so that the interface's other flags are kept.
            req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
            up = ::ioctl(sock, SIOCSIFFLAGS, &req) == 0;
        }
        if (!up) error = std::string("cannot bring ") + m_name + " up: " + std::strerror(errno);
        ::close(sock);
    } else {
        error = std::string("cannot open a control socket: ") + std::strerror(errno);
    }
    if (!up) {
        Close();
        return false;
    }
    return true;
}

void TapDevice::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

long TapDevice::Read(uint8_t* buf, size_t size, int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // An interrupted wait is reported like a time-out, so a caller's loop simply retries.
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    const ssize_t n = ::read(m_fd, buf, size);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    return static_cast<long>(n);
}

bool TapDevice::Write(const uint8_t* frame, size_t length) {
    if (m_fd < 0) return false;
    const ssize_t n = ::write(m_fd, frame, length);
    // A short write counts as failure.
    return n == static_cast<ssize_t>(length);
}

}  // namespace cusim
