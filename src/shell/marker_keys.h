#pragma once
// Marker keys: the release of the main keyboard row's '1' to '9' gives marker key 1 to 9. The key is
// matched by its physical position (native scan code), so other layouts work the same; the numeric keypad
// and auto-repeated releases give nothing.
#include <cstdint>

namespace gpr {

struct KeyReleaseInfo {
    uint32_t nativeScanCode = 0;  // X11 / Wayland keycode (evdev code + 8); 0 when unknown (synthetic)
    int key = 0;                  // the window system's key code; digits are '0'..'9'
    bool keypad = false;
    bool autoRepeat = false;
};

// Keycodes of the main row's '1' and '9'.
constexpr uint32_t kScanCodeDigit1 = 10;
constexpr uint32_t kScanCodeDigit9 = 18;

// Marker key 1..9, or 0 when this release is no marker key.
int MarkerKeyFromRelease(const KeyReleaseInfo& k);

}  // namespace gpr
