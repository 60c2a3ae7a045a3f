// GoogleTest entry for tests that need a QApplication (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// The leak checker's walk over dynamically loaded libraries' thread-local storage crashes in this build of
// the sanitizer once the print support's printing libraries are loaded (it reads a bogus range of the
// main thread's and ends the run after every test passed). Thread-local roots are therefore not scanned
// here; the printing and GLib libraries keep their per-thread caches there, which then look lost, and are
// not ours to report. Our own allocations are still checked.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so.2\nleak:libglib-2.0.so.0\n"; }

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
