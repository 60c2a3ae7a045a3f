#pragma once
// The display of the window-manager tests (wm_test_main.cpp), and keys typed on it as the keyboard would.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "x_display.h"

namespace gpr::test {

// ":N" with openbox up; empty when none could be started (WmMissing says why).
std::string WmDisplay();
std::string WmMissing();

// Types the keys (xdotool's names: "1", "F6", "Return") on the display: they go to the window that has
// the keyboard, as a real key press does. False when xdotool could not run.
inline bool TypeKeys(const std::vector<std::string>& keys) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", WmDisplay().c_str(), 1);
        std::vector<char*> args{const_cast<char*>("xdotool"), const_cast<char*>("key")};
        for (const std::string& k : keys) args.push_back(const_cast<char*>(k.c_str()));
        args.push_back(nullptr);
        execvp("xdotool", args.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace gpr::test
