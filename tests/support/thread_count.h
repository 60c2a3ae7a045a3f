#pragma once
// The number of live threads of this process, for tests that check a thread was joined or not doubled.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace gpr::test {

// Threads of the process now. A thread just joined can stay listed while the kernel finishes its exit (the
// join returns once its stack is free); such a task carries the exiting flag and is not counted, so a count
// taken right after a join is exact.
inline size_t ThreadCount() {
    // A sanitizer runtime starts a helper thread of its own with the first thread the process makes: make
    // that happen before anything is counted.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING in the task's flags
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // gone meanwhile
        // After the name, which may hold spaces: state, ppid, pgrp, session, tty, tpgid, then the flags.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 6; ++i) rest >> skip;
        unsigned long flags = 0;
        if (rest >> flags && (flags & kExiting) == 0) ++n;
    }
    return n;
}

}  // namespace gpr::test
