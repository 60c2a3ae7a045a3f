#pragma once
// A pseudo-terminal pair: the program opens the slave by its path, the test writes as the receiver.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace gpr::test {

class Pty {
public:
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        CloseMaster();
        if (slave >= 0) close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
    void Send(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size())); }
    int master = -1, slave = -1;
    std::string path;
};

}  // namespace gpr::test
