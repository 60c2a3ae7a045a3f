/*
 * Picks the lock-key reader for the platform and turns a reading into the three pane texts;
 * outside the xcb platform, or when the X reader cannot be made, the reader answers none.
 */
#include "shell/lock_keys.h"

#include <QGuiApplication>

#include <cstdlib>

namespace gpr {
namespace {

class NoLockKeys : public LockKeyReader {
public:
    std::optional<LockKeys> Read() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<LockKeyReader> MakeLockKeyReader() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const char* display = std::getenv("DISPLAY");
        // An unset DISPLAY goes in as an empty name.
        if (auto x11 = MakeX11LockKeyReader(display ? display : "")) return x11;
    }
    return std::make_unique<NoLockKeys>();
}

std::array<std::string, 3> LockKeyTexts(const std::optional<LockKeys>& keys) {
    if (!keys) return {};
    return {keys->caps ? "CAP" : "", keys->num ? "NUM" : "", keys->scroll ? "SCRL" : ""};
}

}  // namespace gpr
