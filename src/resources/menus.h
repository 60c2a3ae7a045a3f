#pragma once
// Menu resources as plain tables: 128 is the main frame's menu without a document, 129 the menu while a
// document is open. Item texts mark the mnemonic with "&" and put "\t" before the key shown.
#include <cstddef>
#include <cstdint>
#include <span>

namespace gpr {

struct MenuItem {
    uint32_t id;       // 0: separator
    const char* text;  // null for a separator
    bool IsSeparator() const { return id == 0; }
};

struct MenuPopup {
    const char* title;
    std::span<const MenuItem> items;
};

struct MenuResource {
    uint32_t resourceId;
    std::span<const MenuPopup> popups;
};

// Menu 128 or 129; null for any other id.
const MenuResource* FindMenuResource(uint32_t resourceId);

}  // namespace gpr
