#include "platform/serial_port.h"

// termios2 carries any baud rate (BOTHER), which 14400 and 56000 need; it lives in the kernel headers and
// cannot share a file with <termios.h>.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace gpr {

namespace {

// The flags whose values Open sets and therefore checks after applying them.
constexpr tcflag_t kCheckedCflag = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CLOCAL | CREAD | CRTSCTS;
constexpr tcflag_t kCheckedIflag = INPCK | IXON | IXOFF | IXANY | ISTRIP;

bool SameLine(const termios2& want, const termios2& got) {
    return (want.c_cflag & kCheckedCflag) == (got.c_cflag & kCheckedCflag) &&
           (want.c_iflag & kCheckedIflag) == (got.c_iflag & kCheckedIflag) && want.c_ospeed == got.c_ospeed &&
           want.c_ispeed == got.c_ispeed;
}

int Ioctl(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ::ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

tcflag_t BaudCode(int baud) {
    static constexpr struct {
        int baud;
        tcflag_t code;
    } kCodes[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
                  {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                  {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                  {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& c : kCodes) {
        if (c.baud == baud) return c.code;
    }
    return BOTHER;
}

}  // namespace

bool ApplySerialSettings(const SerialSettings& s, termios2& t) {
    if (s.baudRate <= 0) return false;
    tcflag_t size;
    switch (s.dataBits) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: return false;
    }
    // Half stop bits exist only with 5 data bits on real UARTs; termios has no way to ask for them.
    if (s.stopBits == SerialStopBits::OneAndHalf) return false;

    // Raw input and output (what cfmakeraw does), no software flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Standard rates keep their classic code, so every tool reads them; others (14400, 56000) go as a number.
    // The input rate follows the output rate.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= size | CLOCAL | CREAD | BaudCode(s.baudRate);
    t.c_ispeed = static_cast<speed_t>(s.baudRate);
    t.c_ospeed = static_cast<speed_t>(s.baudRate);

    switch (s.parity) {
        case SerialParity::None: break;
        case SerialParity::Odd: t.c_cflag |= PARENB | PARODD; break;
        case SerialParity::Even: t.c_cflag |= PARENB; break;
        case SerialParity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SerialParity::Space: t.c_cflag |= PARENB | CMSPAR; break;
        default: return false;
    }
    if (s.parity != SerialParity::None) t.c_iflag |= INPCK;
    if (s.stopBits == SerialStopBits::Two) t.c_cflag |= CSTOPB;

    // Reads are non-blocking; these only matter to a blocking reader.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

SerialPort::~SerialPort() { Close(); }

SerialOpenResult SerialPort::Fail(SerialOpenResult result, const char* step, int err) {
    m_lastError = std::string(step) + ": " + (err ? std::strerror(err) : "settings not taken");
    Close();
    return result;
}

SerialOpenResult SerialPort::Open(const std::string& path, const SerialSettings& settings) {
    Close();
    m_lastError.clear();
    m_hungUp = false;

    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return Fail(SerialOpenResult::OpenFailed, "open", errno);

    termios2 t{};
    if (Ioctl(m_fd, TCGETS2, &t) < 0) return Fail(SerialOpenResult::NotTerminal, "get settings", errno);

    // Another owner holds it: TIOCEXCL keeps out everyone but root, the lock keeps out root too.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) < 0) return Fail(SerialOpenResult::OpenFailed, "lock", errno);
    if (Ioctl(m_fd, TIOCEXCL, nullptr) < 0) return Fail(SerialOpenResult::OpenFailed, "exclusive", errno);
    m_bExclusive = true;

    termios2 want = t;
    if (!ApplySerialSettings(settings, want)) return Fail(SerialOpenResult::ConfigFailed, "settings", 0);
    if (Ioctl(m_fd, TCSETS2, &want) < 0) return Fail(SerialOpenResult::ConfigFailed, "set settings", errno);

    // A driver may quietly drop what it cannot do (a pseudo-terminal forces 8 bits without parity).
    termios2 got{};
    if (Ioctl(m_fd, TCGETS2, &got) < 0) return Fail(SerialOpenResult::ConfigFailed, "read back", errno);
    if (!SameLine(want, got)) return Fail(SerialOpenResult::ConfigFailed, "read back", 0);

    // Bytes that arrived before the line was set up are noise at the wrong speed.
    Ioctl(m_fd, TCFLSH, reinterpret_cast<void*>(static_cast<uintptr_t>(TCIFLUSH)));
    return SerialOpenResult::Ok;
}

void SerialPort::Close() {
    if (m_fd >= 0) {
        // Exclusive mode belongs to the terminal, not to this descriptor: give it back for the next owner.
        // Only ours to clear when this descriptor set it; a refused second owner must leave it alone.
        if (m_bExclusive) Ioctl(m_fd, TIOCNXCL, nullptr);
        m_bExclusive = false;
        ::close(m_fd);  // also releases the flock
        m_fd = -1;
    }
}

size_t SerialPort::Read(void* data, size_t size, int timeoutMs) {
    if (m_fd < 0 || size == 0) return 0;
    pollfd p{m_fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return 0;
    if (!(p.revents & POLLIN)) {
        m_hungUp = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return 0;
    }
    ssize_t n;
    do {
        n = ::read(m_fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        m_hungUp = false;
        return static_cast<size_t>(n);
    }
    if (n == 0 || errno == EIO) m_hungUp = true;
    return 0;
}

bool SerialPort::ReadBack(SerialSettings& out) const {
    if (m_fd < 0) return false;
    termios2 t{};
    if (::ioctl(m_fd, TCGETS2, &t) < 0) return false;
    switch (t.c_cflag & CSIZE) {
        case CS5: out.dataBits = 5; break;
        case CS6: out.dataBits = 6; break;
        case CS7: out.dataBits = 7; break;
        default: out.dataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB)) {
        out.parity = SerialParity::None;
    } else if (t.c_cflag & CMSPAR) {
        out.parity = (t.c_cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
    } else {
        out.parity = (t.c_cflag & PARODD) ? SerialParity::Odd : SerialParity::Even;
    }
    out.stopBits = (t.c_cflag & CSTOPB) ? SerialStopBits::Two : SerialStopBits::One;
    out.baudRate = static_cast<int>(t.c_ospeed);
    return true;
}

}  // namespace gpr
