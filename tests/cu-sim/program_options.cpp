// The cu-sim program's command line: what it refuses, and how, before it touches any adapter.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace {

// Field for the exit code when the program exits normally; it stays -1 when the shell's wait
// status shows no normal exit, such as death by a signal.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Slurps the whole file through its stream buffer; a file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program through the shell with its output and errors sent to files in a temporary
// folder, and reads them back before the folder goes out of scope; stdin comes from /dev/null, so
// a program that waits for input gets end of file at once.
Outcome RunProgram(const std::string& args) {
    gpr::test::TempDir dir;
    const std::string cmd =
        std::string(CUSIM_PROGRAM) + " " + args + " >" + dir.File("out") + " 2>" + dir.File("err") + " </dev/null";
    // std::system returns a wait status, not the exit code, so it is decoded with WIFEXITED and
    // WEXITSTATUS.
    const int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = ReadAll(dir.File("out"));
    o.err = ReadAll(dir.File("err"));
    return o;
}

// When there is no newline, find gives npos and substr returns the whole string.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace

TEST(CuSimProgramOptions, HelpGoesToStandardOutput) {
    const Outcome o = RunProgram("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(FirstLine(o.out), "usage: cu-sim [options]");
    EXPECT_NE(o.out.find("--fault KIND[=V][@MS]"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

// Each bad value ends the program with status 2, its own message and the usage, before any adapter exists.
TEST(CuSimProgramOptions, BadValuesAreNamedAndEndTheProgram) {
    // Only the first error line is compared exactly; the usage only has to appear somewhere after
    // it, and nothing may reach standard output.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--model x3", "cu-sim: bad model: x3"},
        {"--unit-id 0", "cu-sim: bad unit id: 0"},
        {"--unit-id 1FFFFFFFF", "cu-sim: bad unit id: 1FFFFFFFF"},
        {"--wheel-speed 100.5", "cu-sim: bad wheel speed: 100.5"},
        {"--wheel-ticks 0", "cu-sim: bad wheel ticks: 0"},
        {"--wheel-dir 0", "cu-sim: bad wheel direction: 0"},
        {"--battery 65536", "cu-sim: bad battery: 65536"},
        {"--seed -1", "cu-sim: bad seed: -1"},
        {"--first-trace -1", "cu-sim: bad first trace: -1"},
        {"--fault no-answer=x", "cu-sim: bad fault: no-answer=x"},
        {"--fault melt", "cu-sim: bad fault: melt"},
        {"stray", "cu-sim: bad argument: stray"},
        // Slots and calibrations are read once every option is: a later bad option is named first.
        {"--slot Q=hf --battery -5", "cu-sim: bad battery: -5"},
        {"--cal A=1,2 --slot B=laser", "cu-sim: bad slot: B=laser"},
        {"--cal A=1,2,3", "cu-sim: bad calibration: A=1,2,3"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunProgram(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        EXPECT_EQ(FirstLine(o.err), c.message) << c.args;
        EXPECT_NE(o.err.find("usage: cu-sim [options]"), std::string::npos) << c.args;
        EXPECT_EQ(o.out, "") << c.args;
    }
}

// This message comes from the option parser, not from the program's own checks, yet it ends with
// the same status 2 and usage.
TEST(CuSimProgramOptions, UnknownOptionsShowTheUsage) {
    const Outcome o = RunProgram("--colour red");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("unrecognized option '--colour'"), std::string::npos);
    EXPECT_NE(o.err.find("usage: cu-sim [options]"), std::string::npos);
}
