#pragma once
// A serial device opened for one owner: exclusive (TIOCEXCL and an advisory flock, since TIOCEXCL does not
// stop root), raw 8-bit line settings, every setting read back after it is applied. Reads never block for
// long: a short poll, then a non-blocking read of what is there.
#include <cstddef>
#include <cstdint>
#include <string>

struct termios2;  // <asm/termbits.h>; not <termios.h>, whose struct termios clashes with it

namespace gpr {

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };

struct SerialSettings {
    int baudRate = 19200;
    int dataBits = 8;  // 5 to 8
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
};

enum class SerialOpenResult {
    Ok,
    OpenFailed,    // no such device, no permission, or held by another owner
    NotTerminal,   // the path is not a terminal device
    ConfigFailed,  // the settings cannot be expressed or the device did not take them
};

// Puts `settings` into `t` on top of its current contents: raw mode, receiver on, no modem control, no flow
// control. False when the line cannot express them (1.5 stop bits, a data width outside 5..8, a baud rate
// of 0 or less); `t` is then unspecified.
bool ApplySerialSettings(const SerialSettings& settings, termios2& t);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and configures the device; on any failure the device is closed again.
    SerialOpenResult Open(const std::string& path, const SerialSettings& settings);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Waits up to timeoutMs for input, then reads what is there, at most `size` bytes, without blocking.
    // Returns the number of bytes read: 0 when nothing came, the line hung up or the read failed.
    size_t Read(void* data, size_t size, int timeoutMs);
    // The last Read found the line hung up (receiver unplugged, other end closed).
    bool HungUp() const { return m_hungUp; }

    // The settings the device holds now; false when the port is closed or they cannot be read.
    bool ReadBack(SerialSettings& out) const;

    // Why the last Open failed, as "step: system error text" (empty after a success).
    const std::string& LastError() const { return m_lastError; }

private:
    SerialOpenResult Fail(SerialOpenResult result, const char* step, int err);

    int m_fd = -1;
    bool m_bExclusive = false;
    bool m_hungUp = false;
    std::string m_lastError;
};

}  // namespace gpr
