#pragma once
// An X server of the test's own: Xvfb on a display it picks itself, with the openbox window manager when a
// test concerns windows and focus (field laptops run one; a bare X server activates nothing, so it hides
// what a window manager does). Both end with the object. Free of the X headers, whose macros clash with Qt.
#include <sys/types.h>

#include <string>

namespace gpr::test {

class XDisplay {
public:
    enum class Manager { Bare, Openbox };
    // Starts the server and, when asked, the window manager, and returns once both are up (bounded for a
    // busy machine); Name() is empty when either did not come up, Error() says why.
    explicit XDisplay(Manager manager = Manager::Bare, const std::string& screen = "320x240x24");
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":N", the display to connect to; empty when it is not up.
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }
    // Whether the programs are installed (scripts/setup installs them).
    static bool Installed(Manager manager);

private:
    bool StartServer(const std::string& screen);
    bool StartManager();

    pid_t m_server = -1;
    pid_t m_manager = -1;
    std::string m_name;
    std::string m_error;
};

}  // namespace gpr::test
