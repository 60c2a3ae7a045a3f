#pragma once
// A made-up /sys/class/tty for the serial listing: entries with or without a "device" link and a "type".
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace gpr::test {

class FakeTtyTree {
public:
    FakeTtyTree() { std::filesystem::create_directories(Root()); }
    std::string Root() const { return m_dir.Path() + "/class/tty"; }

    // An entry; the device link points nowhere real (the listing never follows it).
    void Add(const std::string& name, bool deviceLink = true, std::optional<std::string> type = std::nullopt) const {
        const std::filesystem::path entry = Root() + "/" + name;
        std::filesystem::create_directories(entry);
        if (deviceLink) std::filesystem::create_symlink("../../devices/platform/" + name, entry / "device");
        if (type) std::ofstream(entry / "type", std::ios::binary) << *type;
    }
    // A built-in port: a UART when type is non-zero.
    void AddUart(int k, const std::string& type) const { Add("ttyS" + std::to_string(k), true, type); }

private:
    TempDir m_dir;
};

}  // namespace gpr::test
