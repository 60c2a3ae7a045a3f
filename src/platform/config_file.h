#pragma once
// Reading a configuration file safely. A hand-made FIFO, a link to a device or a runaway file in the
// configuration folder must not hang or exhaust the program at start-up: the file is opened without
// blocking, refused unless it is a regular file, and read up to a size bound.
#include <cstddef>
#include <cstdio>
#include <string>

namespace gpr {

// Far above any file the program writes (the largest is a few kilobytes).
constexpr size_t kConfigFileMaxBytes = 4u << 20;

enum class ConfigFileStatus {
    Ok,
    Missing,     // no such file (or a link to nothing)
    NotRegular,  // a FIFO, device, socket or folder
    TooLarge,    // more than the bound
    Failed,      // the open or a read failed otherwise
};

struct ConfigFileText {
    ConfigFileStatus status = ConfigFileStatus::Failed;
    std::string text;  // the whole content when status is Ok; empty otherwise
    bool Ok() const { return status == ConfigFileStatus::Ok; }
};

// Opens a regular file for reading in binary mode, the same way (without blocking, refused unless regular),
// for files too large to read whole; null when the path is empty, names no regular file or cannot be
// opened. The caller closes it.
std::FILE* OpenRegularFileForReading(const std::string& path);

ConfigFileText ReadConfigFile(const std::string& path, size_t maxBytes = kConfigFileMaxBytes);

}  // namespace gpr
