// GoogleTest entry for the tests that concern windows and focus: the program's windows on an X server of
// their own under openbox, as on a field laptop. Without Xvfb or openbox the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "wm_display.h"

namespace gpr::test {
namespace {
std::unique_ptr<XDisplay> g_display;
}
std::string WmDisplay() { return g_display ? g_display->Name() : std::string(); }
std::string WmMissing() { return g_display ? g_display->Error() : "no display was started"; }
}  // namespace gpr::test

// The X platform's session-bus client keeps a buffer to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    using gpr::test::XDisplay;
    if (!listing) gpr::test::g_display = std::make_unique<XDisplay>(XDisplay::Manager::Openbox, "1024x768x24");
    if (!gpr::test::WmDisplay().empty()) {
        setenv("DISPLAY", gpr::test::WmDisplay().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    gpr::test::g_display.reset();
    return result;
}
