#pragma once
// A second copy of the program as a test needs one: this test program again, running the one test named,
// with the variables given in place of our own of the same names. A copy killed with SIGKILL is what a
// crash leaves; the parent waits for the state it checks on disk.
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gpr::test {

// The child's pid, or -1 when it could not be started. vars are "NAME=value".
inline pid_t SpawnTestChild(const std::string& test, const std::vector<std::string>& vars) {
    std::vector<std::string> env = vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const std::string& own : vars) replaced = replaced || v.rfind(own.substr(0, own.find('=') + 1), 0) == 0;
        if (!replaced) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    return ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? child : -1;
}

}  // namespace gpr::test
