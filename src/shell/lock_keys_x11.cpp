// The lock keys from the X keyboard extension: its named indicators "Caps Lock", "Num Lock" and
// "Scroll Lock", on a connection of the reader's own (the toolkit's connection is not ours to share).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <string>

#include "shell/lock_keys.h"

namespace gpr {
namespace {

class X11LockKeys : public LockKeyReader {
public:
    explicit X11LockKeys(Display* display) : m_display(display) {
        m_caps = XInternAtom(m_display, "Caps Lock", False);
        m_num = XInternAtom(m_display, "Num Lock", False);
        m_scroll = XInternAtom(m_display, "Scroll Lock", False);
    }
    ~X11LockKeys() override { XCloseDisplay(m_display); }
    X11LockKeys(const X11LockKeys&) = delete;
    X11LockKeys& operator=(const X11LockKeys&) = delete;

    std::optional<LockKeys> Read() override {
        LockKeys keys;
        keys.caps = On(m_caps);
        keys.num = On(m_num);
        keys.scroll = On(m_scroll);
        return keys;
    }

private:
    bool On(Atom name) {
        Bool on = False;
        // An indicator the keyboard map does not have counts as off.
        return XkbGetNamedIndicator(m_display, name, nullptr, &on, nullptr, nullptr) && on;
    }

    Display* m_display;
    Atom m_caps = None, m_num = None, m_scroll = None;
};

}  // namespace

std::unique_ptr<LockKeyReader> MakeX11LockKeyReader(const std::string& displayName) {
    int major = XkbMajorVersion, minor = XkbMinorVersion, event = 0, error = 0, reason = 0;
    std::string name = displayName;  // the call takes a writable string
    Display* display = XkbOpenDisplay(name.empty() ? nullptr : name.data(), &event, &error, &major, &minor, &reason);
    if (!display) return nullptr;
    return std::make_unique<X11LockKeys>(display);
}

}  // namespace gpr
