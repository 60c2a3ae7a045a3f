#include "shell/marker_keys.h"

namespace gpr {

int MarkerKeyFromRelease(const KeyReleaseInfo& k) {
    if (k.autoRepeat || k.keypad) return 0;
    if (k.nativeScanCode != 0) {
        if (k.nativeScanCode >= kScanCodeDigit1 && k.nativeScanCode <= kScanCodeDigit9)
            return static_cast<int>(k.nativeScanCode - kScanCodeDigit1) + 1;
        return 0;
    }
    // No physical position (a synthetic event): fall back to the character.
    if (k.key >= '1' && k.key <= '9') return k.key - '0';
    return 0;
}

}  // namespace gpr
