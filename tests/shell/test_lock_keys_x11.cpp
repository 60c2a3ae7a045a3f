// The lock keys read from the X keyboard extension, on an X server of the test's own (Xvfb). Kept free of
// Qt: the X headers' macros and Qt's do not mix.
#include <gtest/gtest.h>
#include <string>

#include "shell/lock_keys.h"
#include "x_display.h"

// Last: the X headers define macros (None, Bool) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

void Lock(Display* d, unsigned mask, bool on) {
    XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(d, False);
}

TEST(LockKeysX11, CapsAndNumLockShowInTheirPanesWhileOn) {
    if (!gpr::test::XDisplay::Installed(gpr::test::XDisplay::Manager::Bare))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    gpr::test::XDisplay server;
    ASSERT_FALSE(server.Name().empty()) << server.Error();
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
