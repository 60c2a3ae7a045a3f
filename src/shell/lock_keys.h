#pragma once
// The caps-lock, num-lock and scroll-lock state for the status bar's three lock-key panes. The toolkit
// does not tell it; the windowing system may. Where it cannot tell (Wayland, offscreen), the panes stay
// empty.
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace gpr {

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

class LockKeyReader {
public:
    virtual ~LockKeyReader() = default;
    // The locks now; none when the platform cannot tell.
    virtual std::optional<LockKeys> Read() = 0;
};

// The reader for the platform the program runs on: the X keyboard extension on X11, elsewhere one that
// cannot tell.
std::unique_ptr<LockKeyReader> MakeLockKeyReader();
// A reader on the X display named (as DISPLAY names it); null when it cannot be opened or has no keyboard
// extension.
std::unique_ptr<LockKeyReader> MakeX11LockKeyReader(const std::string& displayName);

// The texts of the three panes: "CAP", "NUM", "SCRL" while that lock is on, else empty.
std::array<std::string, 3> LockKeyTexts(const std::optional<LockKeys>& keys);

}  // namespace gpr
