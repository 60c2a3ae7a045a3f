// The remote control against clients that do not play fair: a thousand idle connections, a socket whose
// backlog is full, and a socket that another user made or serves, which tools/remote must not talk to.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <climits>

#include "platform/local_socket.h"
#include "platform/remote_socket.h"
#include "recording_check.h"
#include "resources/command_ids.h"
#include "shell/remote_control.h"

using namespace gpr;
using namespace gpr::test;

namespace {

// A non-blocking client connect; -1 when the backlog is full or nothing listens.
int TryConnect(const std::string& path) {
    sockaddr_un addr{};
    if (!FillSocketAddress(path, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The peer has closed the connection (or never will answer): reading gives the end at once.
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    uint8_t b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

// A socket that listens and never accepts, in a folder made with the given mode.
struct Listener {
    std::string folder, path;
    int fd = -1;
    Listener(const std::string& dir, mode_t mode) : folder(dir + "/Drovanik"), path(folder + "/remote.sock") {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), mode);
        sockaddr_un addr{};
        FillSocketAddress(path, addr);
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd, 0), 0);
    }
    ~Listener() { ::close(fd); }
    // Whether any client sent a byte: every waiting connection is taken and read.
    bool HeardAnything() {
        bool heard = false;
        for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; ::close(c)) {
            uint8_t b[256];
            heard |= ::recv(c, b, sizeof b, MSG_DONTWAIT) > 0;
        }
        return heard;
    }
};

#if defined(__SANITIZE_THREAD__)
#define GPR_SKIP_CHILD_PROCESS() GTEST_SKIP() << "a child process under ThreadSanitizer"
#else
#define GPR_SKIP_CHILD_PROCESS() (void)0
#endif

#ifdef GPR_REMOTE_TOOL
struct ToolRun {
    int exitCode = -1;
    qint64 ms = 0;
    std::string err;
};
ToolRun RunTool(const QStringList& args) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(GPR_REMOTE_TOOL, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    ToolRun r;
    r.ms = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError().toStdString();
    return r;
}
#endif

}  // namespace

#ifdef GPR_HAVE_CUSIM
// A thousand clients that connect and never say a word: the sixteen newest are kept, each older one closed to
// make room, and the listening socket stops waking the loop; a measurement meanwhile starts and stops with
// its headers whole.
TEST_F(SimFixture, AThousandIdleClientsLeaveTheProgramAtWork) {
    ASSERT_TRUE(Start(RealTimeSetup(dir.Path() + "/rec", {{0, 0}}, 128, 0.01)));
    ASSERT_NE(app->Remote(), nullptr);
    const std::string path = app->Remote()->Path();
    std::vector<int> clients;
    while (clients.size() < 1000) {
        const int fd = TryConnect(path);
        if (fd >= 0) {
            clients.push_back(fd);
            continue;
        }
        // The backlog is full: the program's loop takes the waiting clients.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    RemoteSocketServer& server = app->Remote()->Server();
    ASSERT_TRUE(PumpUntil([&] {
        return std::count_if(clients.begin(), clients.end(), ClosedByPeer) == 1000 - 16;
    }, kPumpBoundMs));
    EXPECT_EQ(server.ConnectionCount(), RemoteSocketServer::kMaxConnections);
    for (size_t i = 1000 - 16; i < 1000; ++i) EXPECT_FALSE(ClosedByPeer(clients[i])) << i;
    // Nothing is left waiting: the listening socket is not readable, so nothing wakes the loop for it.
    pollfd p{server.ListenFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);

    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace >= 20;
    }, kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    ASSERT_TRUE(PumpUntil([&] { return !app->AppState().m_bMeasuring; }, kPumpBoundMs));
    EXPECT_GE(ExpectHeaderCountsFile(app->AppState().m_radarData.Channel(0, 0).m_strRd3Path, 128), 20u);
    for (int fd : clients) ::close(fd);
}
#endif

// Out of descriptors, the waiting client stays queued and would keep the listening socket readable: the
// server says so, and the shell stops watching the socket for a while instead of spinning.
TEST(RemoteSocket, OutOfDescriptorsIsToldAndTheClientWaits) {
    TempDir dir;
    const std::string path = dir.Path() + "/Drovanik/remote.sock";
    RemoteSocketServer s;
    ASSERT_EQ(s.Open(path), RemoteSocketServer::OpenResult::Ok);
    const int client = TryConnect(path);
    ASSERT_GE(client, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const int highest = ::fcntl(client, F_DUPFD, 0);  // the lowest free descriptor, then freed again
    ::close(highest);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(highest);  // no descriptor left for accept
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto id = s.Accept();
    const bool out = s.OutOfDescriptors();
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(out);
    EXPECT_NE(s.Accept(), 0u);  // descriptors again: the client was kept waiting, not lost
    EXPECT_FALSE(s.OutOfDescriptors());
    ::close(client);
}

#ifdef GPR_REMOTE_TOOL
// A full backlog: the program's start-up probe takes it for a live instance and starts without remote
// control, and the client gives up after its time-out instead of hanging.
TEST_F(AppFixture, AFullBacklogIsALiveProgramAndNoAnswerInTime) {
    GPR_SKIP_CHILD_PROCESS();
    TearDown();
    Listener busy(dir.Path() + "/busy", 0700);
    std::vector<int> queued;
    for (int fd; (fd = TryConnect(busy.path)) >= 0;) queued.push_back(fd);
    ASSERT_FALSE(queued.empty());

    const ToolRun r = RunTool({"--socket", QString::fromStdString(busy.path), "--timeout", "500", "CONNECT"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_GE(r.ms, 450);
    EXPECT_LT(r.ms, 30000);  // bounded; about half a second on a quiet machine
    EXPECT_NE(r.err.find("no answer in time"), std::string::npos) << r.err;

    auto s = MakeSetup();
    s.remoteSocketPath = busy.path;
    testing::internal::CaptureStderr();
    app = std::make_unique<CDK_RX5App>(s);
    ASSERT_TRUE(app->InitInstance());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->Remote(), nullptr);
    EXPECT_NE(err.find("another running instance"), std::string::npos) << err;
    // The second copy's operator is told in its status bar.
    ASSERT_NE(app->MainFrame()->RemoteControlOffPane(), nullptr);
    EXPECT_EQ(app->MainFrame()->RemoteControlOffPane()->text().toStdString(),
              "No remote control: another copy is running");
    EXPECT_NE(app->MainFrame()->RemoteControlOffPane()->toolTip().toStdString().find("another running instance"),
              std::string::npos);
    for (int fd : queued) ::close(fd);
}

// A script learns from the exit status whether its value was taken, and every failure says why on stderr:
// a refused folder or base name exits 1 naming what the program kept, as does an "ERROR".
TEST_F(AppFixture, TheClientExitsOneWhenTheProgramKeptItsValue) {
    GPR_SKIP_CHILD_PROCESS();
    const std::string folder = app->AppState().m_strCurrentDir;
    const std::string ok = dir.Path() + "/ok";
    fs::create_directories(ok);
    struct Case {
        QStringList args;
        int exitCode;
        std::string said;  // on stderr; empty: nothing
    };
    const std::vector<Case> cases = {
        {{"SET_PATH", QString::fromStdString(dir.Path() + "/missing")}, 1,
         "SET_PATH \"" + dir.Path() + "/missing\" was not taken; the program keeps \"" + folder + "\""},
        {{"SET_PATH", "relative/missing"}, 1, "was not taken"},
        {{"SET_PATH", QString::fromStdString(ok)}, 0, ""},
        {{"SET_PATH", QString::fromStdString(ok + "/")}, 0, ""},
        {{"SET_FILE", "a/b"}, 1, "SET_FILE \"a/b\" was not taken; the program keeps \"Profile\""},
        {{"SET_FILE", "<h2>Line<b>x"}, 0, ""},
        {{"start"}, 1, "answered start with ERROR: Unknown command"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(dir.Path()));
        p.start(GPR_REMOTE_TOOL, QStringList{"--socket", QString::fromStdString(app->Remote()->Path())} + c.args);
        ASSERT_TRUE(PumpUntil([&] { return p.state() == QProcess::NotRunning; }));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(" ").toStdString() << ": " << err;
        if (c.said.empty())
            EXPECT_EQ(err, "") << c.args.join(" ").toStdString();
        else
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    EXPECT_EQ(app->AppState().m_strCurrentDir, ok + "/");
    EXPECT_EQ(app->AppState().m_strDefaultFileName, "<h2>Line<b>x");
}

// A program that takes the connection and closes it, or never answers: exit 2, and stderr says which.
TEST(RemoteTool, SaysWhyWhenNoAnswerCame) {
    GPR_SKIP_CHILD_PROCESS();
    TempDir dir;
    Listener server(dir.Path(), 0700);
    struct Case {
        bool closeAtOnce;
        const char* said;
    };
    for (const Case& c : {Case{true, "the program closed the connection before it answered CONNECT"},
                          Case{false, "no answer in time (500 ms) to CONNECT"}}) {
        QProcess p;
        p.start(GPR_REMOTE_TOOL, {"--socket", QString::fromStdString(server.path), "--timeout", "500", "START"});
        int taken = -1;
        ASSERT_TRUE(PumpUntil([&] {
            if (taken < 0) taken = ::accept4(server.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // Closed once the tool's first packet is in: the tool then waits for the answer.
            pollfd in{taken, POLLIN, 0};
            if (taken >= 0 && taken != INT_MAX && c.closeAtOnce && ::poll(&in, 1, 0) > 0) {
                uint8_t b[256];
                (void)::recv(taken, b, sizeof b, MSG_DONTWAIT);
                ::close(taken);
                taken = INT_MAX;
            }
            return p.state() == QProcess::NotRunning;
        }));
        if (taken >= 0 && taken != INT_MAX) ::close(taken);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 2) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
}

// No socket folder: no program has run; the tool says so, not that the folder is untrusted.
TEST(RemoteTool, AMissingSocketFolderSaysNoProgramIsRunning) {
    GPR_SKIP_CHILD_PROCESS();
    TempDir dir;
    const ToolRun r = RunTool({"--socket", QString::fromStdString(dir.Path() + "/none/remote.sock"), "--timeout",
                               "2000", "START"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no program is running"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not ours alone"), std::string::npos) << r.err;
}

// tools/remote checks the socket before it sends a byte: a folder that is not ours alone, or a program on
// the other end under another user id, ends it with 2 and nothing sent.
TEST(RemoteTool, AnImpostorSocketGetsNothing) {
    GPR_SKIP_CHILD_PROCESS();
    TempDir dir;
    {
        Listener open(dir.Path() + "/open", 0755);
        const ToolRun r = RunTool({"--socket", QString::fromStdString(open.path), "--timeout", "2000", "START"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("is not ours alone"), std::string::npos) << r.err;
        EXPECT_FALSE(open.HeardAnything());
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a folder and a program of another user";
    {
        Listener owned(dir.Path() + "/owned", 0700);
        ASSERT_EQ(::chown(owned.folder.c_str(), 65534, 65534), 0);
        const ToolRun r = RunTool({"--socket", QString::fromStdString(owned.path), "--timeout", "2000", "START"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("is not ours alone"), std::string::npos) << r.err;
        EXPECT_FALSE(owned.HeardAnything());
    }
    // Our folder, but the socket listens for another user: the peer's identity gives it away.
    const std::string folder = dir.Path() + "/peer/Drovanik", path = folder + "/remote.sock";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sockaddr_un addr{};
        FillSocketAddress(path, addr);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        // Bound as root in root's folder, listening as the other user: the credentials are taken at listen.
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) _exit(4);
        if (::write(ready[1], "r", 1) != 1) _exit(5);
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) _exit(6);
        uint8_t b[256];
        _exit(::recv(c, b, sizeof b, 0) <= 0 ? 0 : 7);  // 0: closed with nothing sent
    }
    ::close(ready[1]);
    char r0 = 0;
    ASSERT_EQ(::read(ready[0], &r0, 1), 1);
    ::close(ready[0]);
    const ToolRun r = RunTool({"--socket", QString::fromStdString(path), "--timeout", "2000", "START"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("runs under user id 65534"), std::string::npos) << r.err;
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
