// The lock keys read from the X keyboard extension, on an X server of the test's own (Xvfb). Kept free of
// Qt: the X headers' macros and Qt's do not mix.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/lock_keys.h"

// Last: the X headers define macros (None, Bool) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Xvfb on a display it picks itself (-displayfd), ended with the test.
class XvfbServer {
public:
    XvfbServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts connections; bounded for a busy machine.
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (m_pid > 0 && poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) m_name = ":" + number;
    }
    ~XvfbServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

void Lock(Display* d, unsigned mask, bool on) {
    XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(d, False);
}

TEST(LockKeysX11, CapsAndNumLockShowInTheirPanesWhileOn) {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    XvfbServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    auto reader = gpr::MakeX11LockKeyReader(server.Name());
    ASSERT_NE(reader, nullptr);
    std::string name = server.Name();
    Display* keyboard = XOpenDisplay(name.data());
    ASSERT_NE(keyboard, nullptr);

    using Texts = std::array<std::string, 3>;
    EXPECT_EQ(gpr::LockKeyTexts(reader->Read()), (Texts{"", "", ""}));
    Lock(keyboard, LockMask, true);
    EXPECT_EQ(gpr::LockKeyTexts(reader->Read()), (Texts{"CAP", "", ""}));
    Lock(keyboard, Mod2Mask, true);  // Num Lock's modifier in the server's keyboard map
    EXPECT_EQ(gpr::LockKeyTexts(reader->Read()), (Texts{"CAP", "NUM", ""}));
    Lock(keyboard, LockMask, false);
    EXPECT_EQ(gpr::LockKeyTexts(reader->Read()), (Texts{"", "NUM", ""}));
    Lock(keyboard, Mod2Mask, false);
    EXPECT_EQ(gpr::LockKeyTexts(reader->Read()), (Texts{"", "", ""}));
    XCloseDisplay(keyboard);

    // A display that is not there: no reader.
    EXPECT_EQ(gpr::MakeX11LockKeyReader(":65000"), nullptr);
}

}  // namespace
