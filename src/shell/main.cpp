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

    auto app = std::make_unique<gpr::CDK_RX5App>();
    // A second signal while the first close runs finds the frame already closing and does nothing more.
    gpr::SignalPipe signalPipe([&app](int) {
        if (app) app->CloseMainFrame();
    });

    int code = 0;
    if (app->InitInstance()) code = QApplication::exec();
    const int exitCode = app->ExitInstance();
    app.reset();
    return code != 0 ? code : exitCode;
}
