// The program: the Qt application first, then the application object on the heap, its start-up, the
// event loop and its shut-down; the object goes while the Qt application still lives, since its members'
// last saves can still show a message box.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "acquisition/link/data_ring.h"
#include "shell/dk_rx5_app.h"
#include "shell/signal_pipe.h"

namespace {

// The exit status when memory was wanting.
constexpr int kExitNoMemory = 3;

// Says why on stderr and ends without unwinding: the application's way down (settings saves, joins, the
// unit's stop command) would need memory too, and a second failure there would abort.
[[noreturn]] void ExitForWantOfMemory(const std::bad_alloc& e) {
    if (dynamic_cast<const gpr::DataRingNoMemory*>(&e))
        std::fprintf(stderr, "drovanik: %s; the program cannot start\n", e.what());
    else
        std::fprintf(stderr, "drovanik: Not enough memory to run the program\n");
    std::fflush(stderr);
    std::_Exit(kExitNoMemory);
}

// A thread's stack that could not be mapped.
bool IsThreadWithoutMemory(const std::system_error& e) { return e.code() == std::errc::resource_unavailable_try_again; }

// Any thread's exception that nothing caught: memory wanting is told and ends the program like the above;
// anything else aborts as before.
[[noreturn]] void OnTerminate() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc& b) {
            ExitForWantOfMemory(b);
        } catch (const std::system_error& s) {
            if (IsThreadWithoutMemory(s)) ExitForWantOfMemory(std::bad_alloc());
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(OnTerminate);
    try {
        QApplication qtApp(argc, argv);
        // The frame's close ends the loop; it runs its own steps first.
        QApplication::setQuitOnLastWindowClosed(false);

        // Installed before the application object, so that a signal at any moment of start-up takes the
        // orderly way down: its byte waits in the pipe until the first loop (a box's or the program's) reads
        // it. A second signal while the first close runs finds the frame already closing and only answers a
        // box that is up.
        std::unique_ptr<gpr::CDK_RX5App> app;
        gpr::SignalPipe signalPipe([&app](int) {
            if (app) app->CloseMainFrame();
        });
        int code = 0;
        try {
            app = std::make_unique<gpr::CDK_RX5App>();
            if (app->InitInstance()) code = QApplication::exec();
        } catch (const std::bad_alloc& e) {
            ExitForWantOfMemory(e);
        } catch (const std::system_error& e) {
            if (!IsThreadWithoutMemory(e)) throw;
            ExitForWantOfMemory(std::bad_alloc());
        }
        const int exitCode = app->ExitInstance();
        app.reset();
        return code != 0 ? code : exitCode;
    } catch (const std::bad_alloc& e) {
        ExitForWantOfMemory(e);
    }
}
