#include "platform/serial_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

namespace gpr {
namespace {

// Names that can be a device node: no path separators, no dot entries, no blanks or control characters.
bool PlainName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':';
    });
}

// k of "ttyS<k>" written the kernel's way (no sign, no leading zero); nullopt for any other name.
std::optional<int> UartIndex(const std::string& name)
{
    constexpr size_t kPrefix = 4;  // "ttyS"
    if (name.compare(0, kPrefix, "ttyS") != 0 || name.size() == kPrefix || name.size() > kPrefix + 6) return {};
    if (name[kPrefix] == '0' && name.size() > kPrefix + 1) return {};
    int k = 0;
    for (size_t i = kPrefix; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
        k = k * 10 + (name[i] - '0');
    }
    return k;
}

// The "type" of a UART: a decimal number and an optional line end; anything else (missing, empty, junk,
// not a plain file) is no UART. Opened non-blocking so that a FIFO in its place cannot hold the listing.
bool UartPresent(const std::string& typePath)
{
    const int fd = ::open(typePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    char buf[16] = {};
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    std::string text(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text.size() > 9) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    return std::stol(text) != 0;
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const std::string& sysClassTty, const std::string& devRoot)
{
    std::vector<SerialDevice> out;
    DIR* dir = ::opendir(sysClassTty.c_str());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!PlainName(name)) continue;
        const std::string entry = sysClassTty + "/" + name;
        struct stat st {};
        if (::lstat((entry + "/device").c_str(), &st) != 0) continue;
        const std::optional<int> uart = UartIndex(name);
        if (uart && !UartPresent(entry + "/type")) continue;
        out.push_back({name, devRoot + "/" + name, uart.value_or(-1)});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const SerialDevice& a, const SerialDevice& b) {
        const bool au = a.uart >= 0, bu = b.uart >= 0;
        if (au != bu) return au;
        return au ? a.uart < b.uart : a.name < b.name;
    });
    return out;
}

}  // namespace gpr
