#pragma once
// A TAP network adapter: frames written here arrive on the interface, frames sent on it are read here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cusim {

class TapDevice {
public:
    TapDevice() = default;
    ~TapDevice();  // closing the descriptor removes the adapter
    TapDevice(const TapDevice&) = delete;
    TapDevice& operator=(const TapDevice&) = delete;

    // Creates the adapter and brings it up; false with a reason in `error` (root or CAP_NET_ADMIN needed).
    bool Open(const std::string& name, std::string& error);
    void Close();

    // Waits up to timeoutMs for one frame; returns its length, 0 on time-out or interruption, -1 on error.
    long Read(uint8_t* buf, size_t size, int timeoutMs);
    bool Write(const uint8_t* frame, size_t length);

    const std::string& Name() const { return m_name; }

private:
    int m_fd = -1;
    std::string m_name;
};

}  // namespace cusim
