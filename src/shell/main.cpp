// The program: the Qt application first, then the application object on the heap, its start-up, the
// event loop and its shut-down; the object goes while the Qt application still lives, since its members'
// last saves can still show a message box.
#include <QApplication>
#include <memory>

#include "shell/dk_rx5_app.h"
#include "shell/signal_pipe.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // The frame's close ends the loop; it runs its own steps first.
    QApplication::setQuitOnLastWindowClosed(false);

    // Installed before the application object, so that a signal at any moment of start-up takes the orderly
    // way down: its byte waits in the pipe until the first loop (a box's or the program's) reads it. A second
    // signal while the first close runs finds the frame already closing and only answers a box that is up.
    std::unique_ptr<gpr::CDK_RX5App> app;
    gpr::SignalPipe signalPipe([&app](int) {
        if (app) app->CloseMainFrame();
    });
    app = std::make_unique<gpr::CDK_RX5App>();

    int code = 0;
    if (app->InitInstance()) code = QApplication::exec();
    const int exitCode = app->ExitInstance();
    app.reset();
    return code != 0 ? code : exitCode;
}
