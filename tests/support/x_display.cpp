#include "x_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Last: the X headers define macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gpr::test {

namespace {
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";
// Far beyond a loaded machine: the hang guard of a start that never comes.
constexpr int kStartBoundMs = 30000;

void End(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The window that a running window manager names as its own on the root window, checked both ways.
bool ManagerUp(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    auto child = [&](Window w) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            found = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return found;
    };
    const Window own = child(DefaultRootWindow(d));
    return own != 0 && child(own) == own;
}

int SwallowErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

bool XDisplay::Installed(Manager manager) {
    return access(kXvfb, X_OK) == 0 && (manager == Manager::Bare || access(kOpenbox, X_OK) == 0);
}

XDisplay::XDisplay(Manager manager, const std::string& screen) {
    if (!Installed(manager)) {
        m_error = "Xvfb or openbox is not installed (scripts/setup installs them)";
        return;
    }
    if (!StartServer(screen)) return;
    if (manager == Manager::Openbox && !StartManager()) {
        End(m_manager);
        End(m_server);
        m_name.clear();
    }
}

XDisplay::~XDisplay() {
    End(m_manager);
    End(m_server);
}

bool XDisplay::StartServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    m_server = fork();
    if (m_server == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c = 0;
    while (m_server > 0 && poll(&p, 1, kStartBoundMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        m_error = "Xvfb did not start";
        return false;
    }
    m_name = ":" + number;
    return true;
}

bool XDisplay::StartManager() {
    Display* d = XOpenDisplay(m_name.c_str());
    if (!d) {
        m_error = "cannot connect to " + m_name;
        return false;
    }
    // Told of every change of the root window's properties: the manager's check window is one of them.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    XSync(d, False);
    m_manager = fork();
    if (m_manager == 0) {
        setenv("DISPLAY", m_name.c_str(), 1);
        execl(kOpenbox, "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    auto* old = XSetErrorHandler(&SwallowErrors);  // the check window may go while it is read
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
    bool up = ManagerUp(d);
    while (!up && std::chrono::steady_clock::now() < until && waitpid(m_manager, nullptr, WNOHANG) == 0) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 1000);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        up = ManagerUp(d);
    }
    XSetErrorHandler(old);
    XCloseDisplay(d);
    if (!up) m_error = "openbox did not come up on " + m_name;
    return up;
}

}  // namespace gpr::test
