#pragma once
// The serial devices the machine has, found in sysfs without opening any of them: opening a tty toggles its
// modem lines, which some receivers take as a reset.
#include <string>
#include <vector>

namespace gpr {

struct SerialDevice {
    std::string name;  // "ttyS0", "ttyUSB0"
    std::string path;  // the device node under the /dev root
    int uart = -1;     // k for a built-in port ttyS<k>; -1 for any other device
};

// Devices of <sysClassTty> that have a "device" link (only its presence is looked at, it is never followed);
// a ttyS<k> also needs a "type" file holding a non-zero number, since the kernel lists every possible UART.
// Built-in ports first by k, then the others by name. A missing or unreadable folder lists nothing.
std::vector<SerialDevice> ListSerialDevices(const std::string& sysClassTty = "/sys/class/tty",
                                            const std::string& devRoot = "/dev");

}  // namespace gpr
