#pragma once
// Accelerator table 128: keys that send a command whether or not a menu item shows them. Keys are
// virtual-key codes (letters and digits are their upper-case characters); the window-system layer maps
// its key events onto them.
#include <cstdint>
#include <span>

namespace gpr {

constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_F1 = 0x70;  // VK_F1 .. VK_F24 are consecutive
constexpr uint16_t VK_F2 = VK_F1 + 1;
constexpr uint16_t VK_F3 = VK_F1 + 2;
constexpr uint16_t VK_F4 = VK_F1 + 3;
constexpr uint16_t VK_F5 = VK_F1 + 4;
constexpr uint16_t VK_F6 = VK_F1 + 5;
constexpr uint16_t VK_F7 = VK_F1 + 6;
constexpr uint16_t VK_F8 = VK_F1 + 7;
constexpr uint16_t VK_F9 = VK_F1 + 8;
constexpr uint16_t VK_F10 = VK_F1 + 9;
constexpr uint16_t VK_F11 = VK_F1 + 10;
constexpr uint16_t VK_F12 = VK_F1 + 11;
constexpr uint16_t VK_F24 = VK_F1 + 23;

// Modifier bits; an entry matches only when exactly its modifiers are down.
constexpr uint8_t ACCEL_SHIFT = 0x04;
constexpr uint8_t ACCEL_CONTROL = 0x08;
constexpr uint8_t ACCEL_ALT = 0x10;

struct Accelerator {
    uint16_t key;
    uint8_t modifiers;
    uint32_t id;
};

// The table of resource 128 (empty for any other id).
std::span<const Accelerator> GetAcceleratorTable(uint32_t resourceId);

// The command of (key, modifiers) in the table, or 0.
uint32_t FindAccelerator(std::span<const Accelerator> table, uint16_t key, uint8_t modifiers);

}  // namespace gpr
