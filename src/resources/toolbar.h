#pragma once
// Toolbar resource 128: the buttons in order (id 0 stands for a separator) with their 20 x 20 pictures as
// XPM tables.
#include <cstdint>
#include <span>

namespace gpr {

constexpr int kToolbarImageSize = 20;

struct ToolbarButton {
    uint32_t id;              // 0: separator
    const char* const* xpm;   // null for a separator
    bool IsSeparator() const { return id == 0; }
};

// The buttons of resource 128 (empty for any other id).
std::span<const ToolbarButton> GetToolbar(uint32_t resourceId);

}  // namespace gpr
