// The remote control over a real socket in the test's runtime folder: receipt, replies, refusals, the
// commands that wait for a modal dialog, the socket's folder and modes, and clients that misbehave.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>

#include <QTextDocument>

#include "app_fixture.h"
#include "hang_guard.h"
#include "model/app_state.h"
#include "platform/profile_store.h"
#include "platform/remote_socket.h"
#include "resources/command_ids.h"
#include "shell/remote/remote_message.h"

using namespace gpr;
using gpr::remote::RemoteMessage;
using gpr::test::AppFixture;
using gpr::test::PumpUntil;
using gpr::test::RefreshCounter;
namespace fs = std::filesystem;

namespace {


// The peer has closed the connection: reading gives the end at once.
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    uint8_t b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

// Lets the program's loop run a while: what would come, has come.
void Settle(int ms = 100) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int ConnectTo(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

std::vector<uint8_t> Packet(const std::string& command, const std::string& argument = {}) {
    RemoteMessage m;
    m.SetCommand(command);
    m.SetArgument(argument);
    return {m.Bytes().begin(), m.Bytes().end()};
}

struct Reply {
    std::string command, argument;
    bool operator==(const Reply&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Reply& r) { return os << r.command << "\t" << r.argument; }

// A client on the program's socket; its waits run the program's loop.
struct Client {
    int fd = -1;
    explicit Client(const std::string& path) : fd(ConnectTo(path)) {}
    ~Client() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void SendRaw(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    void Send(const std::string& command, const std::string& argument = {}) const { SendRaw(Packet(command, argument)); }
    bool Readable() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    std::optional<Reply> Next(int ms = 60000) {
        if (!PumpUntil([&] { return Readable(); }, ms)) return std::nullopt;
        return Take();
    }
    // The reply waiting on the socket, without running the program's loop;
    // nothing when none is there.
    std::optional<Reply> Take() {
        if (!Readable()) return std::nullopt;
        uint8_t buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        const auto m = RemoteMessage::FromPacket(buf, n > 0 ? static_cast<size_t>(n) : 0);
        if (!m) return Reply{"<not a message>", std::to_string(n)};
        return Reply{m->GetCommand(), m->GetArgument()};
    }
    // Connects this client as the one that gets the replies.
    void Announce() {
        Send("CONNECT");
        const auto r = Next();
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->command, "ACK_CONNECT");
    }
};

struct RemoteFixture : AppFixture {
    std::vector<uint32_t> posts;
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_NE(app->Remote(), nullptr);
        app->m_runRemoteCommand = [this](uint32_t id) { posts.push_back(id); };
    }
    std::string Path() const { return app->Remote()->Path(); }
};

}  // namespace

TEST_F(RemoteFixture, ConnectAnswersWithTheTitleCutToWholeCharacters) {
    Client c(Path());
    ASSERT_GE(c.fd, 0);
    c.Send("CONNECT");
    EXPECT_EQ(c.Next(), (Reply{"ACK_CONNECT", "Drovanik for Zarvo and T4R"}));
    // 200 bytes, whose 128th byte is the first half of a two-byte character.
    std::string title = "a";
    for (int i = 0; i < 99; ++i) title += "\xc3\xa9";
    title += "b";
    ASSERT_EQ(title.size(), 200u);
    app->MainFrame()->setWindowTitle(QString::fromStdString(title));
    c.Send("CONNECT");
    const auto r = c.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->argument, title.substr(0, 127));
    EXPECT_TRUE(posts.empty());
}

TEST_F(RemoteFixture, PostedCommandsAreAcknowledgedAtOnceAndRunAfterwards) {
    Client c(Path());
    c.Announce();
    struct Case {
        const char* command;
        uint32_t id;
    };
    const Case cases[] = {{"START", ID_MEASURE_START},
                          {"START_NEW", ID_MEASURE_START_NEW},
                          {"STOP", ID_MEASURE_STOP},
                          {"CLOSE", ID_FILE_CLOSE}};
    for (const Case& k : cases) {
        posts.clear();
        // The reply is read by the command itself: it must be on the socket by
        // the time the command runs.
        std::optional<Reply> replyAtRun;
        app->m_runRemoteCommand = [&](uint32_t id) {
            replyAtRun = c.Take();
            posts.push_back(id);
        };
        c.Send(k.command);
        EXPECT_TRUE(PumpUntil([&] { return !posts.empty(); }));
        EXPECT_EQ(posts, std::vector<uint32_t>{k.id});
        EXPECT_EQ(replyAtRun, (Reply{std::string("ACK_") + k.command, ""})) << k.command;
        EXPECT_FALSE(c.Take()) << k.command;
    }
    // Through the router by default, so the update rule decides: not connected, "START" does nothing.
    app->m_runRemoteCommand = nullptr;
    CDK_RX5App* a = app.get();
    bool dispatched = true;
    app->m_runRemoteCommand = [a, &dispatched](uint32_t id) { dispatched = a->Router().Dispatch(id); };
    c.Send("START");
    EXPECT_EQ(c.Next(), (Reply{"ACK_START", ""}));
    EXPECT_TRUE(PumpUntil([&] { return app->PendingRemoteCommands() == 0; }));
    Settle(20);
    EXPECT_FALSE(dispatched);
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
}

TEST_F(RemoteFixture, UnknownCommandsAreErrors) {
    Client c(Path());
    c.Announce();
    for (const char* command : {"start", "FOO", "", "START ", "CONNECTX"}) {
        c.Send(command);
        EXPECT_EQ(c.Next(), (Reply{"ERROR", "Unknown command"})) << command;
    }
    // A command filling its whole field has no terminator and is read within it.
    c.Send(std::string(32, 'S'));
    EXPECT_EQ(c.Next(), (Reply{"ERROR", "Unknown command"}));
    Settle(20);
    EXPECT_TRUE(posts.empty());
}

TEST_F(RemoteFixture, PacketsOfAnotherSizeOrIdentifierGetNoReply) {
    Client c(Path());
    c.Announce();
    std::vector<std::vector<uint8_t>> bad;
    for (size_t i = 0; i < remote::kIdentifierSize; ++i) {
        auto p = Packet("START");
        p[i] ^= 0x01;
        bad.push_back(p);
    }
    for (size_t size : {size_t{0}, size_t{175}, size_t{177}, size_t{4096}, size_t{5000}}) {
        auto p = Packet("START");
        p.resize(size, 0);
        bad.push_back(p);
    }
    const std::string folder = app->AppState().m_strCurrentDir;
    for (const auto& p : bad) c.SendRaw(p);
    // The next reply is the one to this, so none of the above was answered.
    c.Send("SET_FILE", "after");
    EXPECT_EQ(c.Next(), (Reply{"ACK_SET_FILE", "after"}));
    Settle(20);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(app->AppState().m_strCurrentDir, folder);
}

TEST_F(RemoteFixture, SetPathTakesOnlyAnExistingAbsoluteFolderAndSetFileNoSlash) {
    Client c(Path());
    c.Announce();
    CAppState& st = app->AppState();
    const auto startDir = fs::current_path();
    gpr::test::TempDir data;
    const std::string x = data.Path() + "/x";
    fs::create_directory(x);
    for (const std::string& arg : {x, x + "/"}) {
        c.Send("SET_PATH", arg);
        EXPECT_EQ(c.Next(), (Reply{"ACK_SET_PATH", x + "/"})) << arg;
    }
    // Refused, with the folder as it stands: what is not absolute, and a folder that does not exist.
    for (const std::string& arg : {std::string(), std::string("rel/x"), std::string("./x"), data.Path() + "/gone",
                                   data.Path() + "/gone/"}) {
        c.Send("SET_PATH", arg);
        EXPECT_EQ(c.Next(), (Reply{"ACK_SET_PATH", x + "/"})) << arg;
    }
    EXPECT_EQ(st.m_strCurrentDir, x + "/");
    EXPECT_FALSE(fs::exists(data.Path() + "/gone"));  // nothing created
    EXPECT_EQ(fs::current_path(), startDir);

    c.Send("SET_FILE", "site");
    EXPECT_EQ(c.Next(), (Reply{"ACK_SET_FILE", "site"}));
    for (const char* arg : {"a/b", "../x", "/abs"}) {
        c.Send("SET_FILE", arg);
        EXPECT_EQ(c.Next(), (Reply{"ACK_SET_FILE", "site"})) << arg;
    }
    EXPECT_EQ(st.m_strDefaultFileName, "site");
    // An argument filling its field: read whole, without a terminator.
    const std::string name(128, 'n');
    c.Send("SET_FILE", name);
    EXPECT_EQ(c.Next(), (Reply{"ACK_SET_FILE", name}));
    // Both reach the profile soon after, without the replies waiting for it: a crash then keeps them.
    auto onDisk = [&](const char* entry) {
        IniProfileStore disk(profile);
        return disk.Load() ? disk.GetProfileString("settings", entry) : std::string();
    };
    EXPECT_TRUE(PumpUntil([&] { return onDisk("Default file name") == name; }));
    EXPECT_EQ(onDisk("CurrentDir"), x + "/");
}

TEST_F(RemoteFixture, RepliesGoToTheLastConnectedClientAndNowhereBefore) {
    Client a(Path()), b(Path());
    // No "CONNECT" yet: the command is taken, the reply goes nowhere.
    a.Send("START");
    EXPECT_TRUE(PumpUntil([&] { return posts.size() == 1; }));
    EXPECT_FALSE(a.Readable());
    a.Announce();
    b.Announce();
    a.Send("STOP");
    EXPECT_EQ(b.Next(), (Reply{"ACK_STOP", ""}));
    app->MainFrame()->SendRemoteReply("GPR_DATA_OK", "");
    EXPECT_EQ(b.Next(), (Reply{"GPR_DATA_OK", ""}));
    Settle(20);
    EXPECT_FALSE(a.Readable());
    // The client gone: replies are dropped without a word, and a new client gets a new connection.
    b.Close();
    Settle(20);
    app->MainFrame()->SendRemoteReply("GPR_DATA_OK", "");
    Client c(Path());
    c.Send("FOO");  // not connected: its reply would go to the gone client
    Settle(50);
    EXPECT_FALSE(c.Readable());
    EXPECT_FALSE(a.Readable());
}

TEST_F(RemoteFixture, AClientThatNeverReadsOrVanishedNeitherBlocksNorSignals) {
    Client c(Path());
    c.Announce();
    gpr::test::WithHangGuard("10000 replies to a client that never reads", [&] {
        for (int i = 0; i < 10000; ++i) app->MainFrame()->SendRemoteReply("GPR_DATA_OK", "");
        return 0;
    });
    c.Close();
    Settle(20);
    // A write to a closed peer would raise SIGPIPE and end this process.
    gpr::test::WithHangGuard("10000 replies to a client that is gone", [&] {
        for (int i = 0; i < 10000; ++i) app->MainFrame()->SendRemoteReply("GPR_DATA_OK", "");
        return 0;
    });
    Client d(Path());
    d.Announce();  // still serving
}

TEST_F(RemoteFixture, ACommandWaitsForTheModalDialogToClose) {
    Client c(Path());
    c.Announce();
    bool ackWhileOpen = false, ranWhileOpen = false;
    dialogs.Answer(DialogId::FileOpen, [&](DialogRequest&) {
        c.Send("START");
        const auto r = c.Next();
        ackWhileOpen = r && r->command == "ACK_START";
        Settle(200);  // long enough for a command that does not wait to have run
        ranWhileOpen = !posts.empty();
        return DialogResult{};
    });
    app->Router().Dispatch(ID_FILE_OPEN);
    EXPECT_TRUE(ackWhileOpen);
    EXPECT_FALSE(ranWhileOpen);
    EXPECT_TRUE(PumpUntil([&] { return posts.size() == 1; }));
    EXPECT_EQ(posts, std::vector<uint32_t>{ID_MEASURE_START});
}

// A controller that never closes its connections, or idle clients: the cap closes the oldest connection,
// never the one that gets the replies.
TEST_F(RemoteFixture, IdleConnectionsNeverShutOutTheController) {
    RemoteSocketServer& server = app->Remote()->Server();
    const size_t cap = RemoteSocketServer::kMaxConnections;
    std::vector<std::unique_ptr<Client>> idle;
    for (size_t i = 0; i < cap; ++i) {
        idle.push_back(std::make_unique<Client>(Path()));
        ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == i + 1; }));
    }
    Client controller(Path());
    controller.Announce();
    // The oldest idle connection made room.
    EXPECT_TRUE(PumpUntil([&] { return ClosedByPeer(idle[0]->fd); }));
    // Each new one closes the oldest idle one; the controller stays and is answered.
    for (size_t j = 1; j <= 20; ++j) {
        idle.push_back(std::make_unique<Client>(Path()));
        ASSERT_TRUE(PumpUntil([&] { return ClosedByPeer(idle[j]->fd); })) << j;
        EXPECT_EQ(server.ConnectionCount(), cap);
        EXPECT_FALSE(ClosedByPeer(controller.fd));
    }
    controller.Send("SET_FILE", "still");
    EXPECT_EQ(controller.Next(), (Reply{"ACK_SET_FILE", "still"}));
    for (size_t i = 0; i < idle.size(); ++i) EXPECT_EQ(ClosedByPeer(idle[i]->fd), i <= 20) << i;
}

// Random packets: answers only to well-formed ones, posts only of the four commands, and the folder and
// base name always meet their rules.
TEST_F(RemoteFixture, RandomPackets) {
    Client c(Path());
    c.Announce();
    std::mt19937 rng(7);
    const char* commands[] = {"START", "STOP", "START_NEW", "CLOSE", "SET_PATH", "SET_FILE", "CONNECT", "X", "stop"};
    const char* arguments[] = {"", "/a", "/a/b/", "rel", "../x", "a/b", "name", "\xff\xfe", "/\n=[;"};
    CAppState& st = app->AppState();
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> p;
        bool wellFormed = rng() % 2;
        if (wellFormed) {
            p = Packet(commands[rng() % std::size(commands)], arguments[rng() % std::size(arguments)]);
            if (rng() % 4 == 0) {  // a random byte somewhere, possibly in the identifier
                const size_t at = rng() % p.size();
                p[at] = static_cast<uint8_t>(rng());
                wellFormed = at >= remote::kIdentifierSize || p[at] == remote::kIdentifier[at];
            }
        } else {
            p.resize(rng() % 400);
            for (auto& b : p) b = static_cast<uint8_t>(rng());
            if (p.size() == remote::kPayloadSize) p[0] = 'x';  // never our identifier
        }
        c.SendRaw(p);
        c.Send("SET_FILE", st.m_strDefaultFileName);  // a marker: its reply ends this round's replies
        std::vector<Reply> got;
        for (;;) {
            auto r = c.Next();
            ASSERT_TRUE(r);
            got.push_back(*r);
            if (r->command == "ACK_SET_FILE" && got.size() >= (wellFormed ? 2u : 1u)) break;
        }
        EXPECT_EQ(got.size(), wellFormed ? 2u : 1u) << round;
        EXPECT_EQ(st.m_strCurrentDir.back(), '/');
        EXPECT_TRUE(st.m_strCurrentDir.front() == '/');
        EXPECT_EQ(st.m_strDefaultFileName.find('/'), std::string::npos);
    }
    Settle(20);
    for (uint32_t id : posts)
        EXPECT_TRUE(id == ID_MEASURE_START || id == ID_MEASURE_STOP || id == ID_MEASURE_START_NEW ||
                    id == ID_FILE_CLOSE) << id;
}

// ---- the socket, its folder and the program around it ----

TEST_F(RemoteFixture, TheFolderAndSocketAreOursAloneAndGoAtTheClose) {
    struct stat st {};
    const std::string folder = fs::path(Path()).parent_path().string();
    EXPECT_EQ(Path(), dir.Path() + "/runtime/Drovanik/remote.sock");
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second instance finds the socket live and leaves it alone.
    RemoteSocketServer second;
    EXPECT_EQ(second.Open(Path()), RemoteSocketServer::OpenResult::InUse);
    Client c(Path());
    c.Announce();
    // The frame's close takes the socket away first.
    const std::string path = Path();
    app->CloseMainFrame();
    EXPECT_EQ(app->Remote(), nullptr);
    EXPECT_FALSE(fs::exists(path));
}

TEST(RemoteSocket, AStaleSocketIsReplacedAndUnsafeFoldersRefused) {
    gpr::test::TempDir dir;
    const std::string folder = dir.Path() + "/Drovanik", path = folder + "/remote.sock";
    {
        // A socket left behind by a program that is gone: bound, nobody listening.
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    RemoteSocketServer s;
    EXPECT_EQ(s.Open(path), RemoteSocketServer::OpenResult::Ok);
    const int c = ConnectTo(path);
    EXPECT_GE(c, 0);
    ::close(c);
    s.Close();
    EXPECT_FALSE(fs::exists(path));

    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec);  // 0710
    EXPECT_EQ(s.Open(path), RemoteSocketServer::OpenResult::UnsafeFolder);
    fs::permissions(folder, fs::perms::owner_all);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(s.Open(path), RemoteSocketServer::OpenResult::UnsafeFolder);
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    }
    const std::string real = dir.Path() + "/real", link = dir.Path() + "/link";
    fs::create_directories(real);
    fs::permissions(real, fs::perms::owner_all);
    fs::create_directory_symlink(real, link);
    EXPECT_EQ(s.Open(link + "/remote.sock"), RemoteSocketServer::OpenResult::UnsafeFolder);
    EXPECT_EQ(s.Open(dir.Path() + "/" + std::string(120, 'x') + "/remote.sock"),
              RemoteSocketServer::OpenResult::PathTooLong);
    EXPECT_FALSE(s.IsOpen());
}

TEST(RemoteSocket, ThePathFallsBackToTmpWithoutARuntimeFolder) {
    EXPECT_EQ(remote::SocketPath("/run/user/1000", 1000), "/run/user/1000/Drovanik/remote.sock");
    EXPECT_EQ(remote::SocketPath(nullptr, 1000), "/tmp/Drovanik-1000/remote.sock");
    EXPECT_EQ(remote::SocketPath("", 7), "/tmp/Drovanik-7/remote.sock");
    const char* had = std::getenv("XDG_RUNTIME_DIR");
    const std::string old = had ? had : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string path = remote::DefaultSocketPath();
    if (had) ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    EXPECT_EQ(path, "/tmp/Drovanik-" + std::to_string(::geteuid()) + "/remote.sock");
}

TEST(RemoteMessageText, CutsAtWholeCharacters) {
    EXPECT_EQ(remote::CutWholeCharacters("abc", 3), "abc");
    EXPECT_EQ(remote::CutWholeCharacters("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(remote::CutWholeCharacters("a\xe2\x82\xac" "b", 3), "a");
    EXPECT_EQ(remote::CutWholeCharacters("a\xf0\x9f\x98\x80", 4), "a");
    EXPECT_EQ(remote::CutWholeCharacters("\xff\xfe\xfd", 2), "\xff\xfe");  // not UTF-8: byte by byte
}

// A program that cannot have its socket runs without remote control and says so.
TEST_F(AppFixture, WithoutItsSocketTheProgramRunsWithoutRemoteControl) {
    TearDown();
    const std::string folder = dir.Path() + "/runtime/Drovanik";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string path;
        const char* said;
        const char* pane;  // the status bar's reason
    };
    const Case cases[] = {
        // The path holds markup, which the pane's tooltip shows as typed.
        {"path too long", [] {}, dir.Path() + "/<b>" + std::string(150, 'y') + "/remote.sock",
         "the socket path is too long", "socket path too long"},
        {"folder 0755", [&] { fs::create_directories(folder); fs::permissions(folder, fs::perms::owner_all |
             fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec); },
         "", "the socket folder is not ours alone", "unsafe socket folder"},
        {"folder a symlink", [&] { fs::remove_all(folder); fs::create_directories(dir.Path() + "/elsewhere");
             fs::permissions(dir.Path() + "/elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(dir.Path() + "/elsewhere", folder); },
         "", "the socket folder is not ours alone", "unsafe socket folder"},
    };
    for (const Case& c : cases) {
        c.arrange();
        auto s = MakeSetup();
        s.remoteSocketPath = c.path;
        testing::internal::CaptureStderr();
        app = std::make_unique<CDK_RX5App>(s);
        ASSERT_TRUE(app->InitInstance()) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(app->Remote(), nullptr) << c.name;
        EXPECT_NE(err.find(std::string("remote control is off: ") + c.said), std::string::npos) << err;
        // Its operator sees it in the status bar.
        ASSERT_NE(app->MainFrame()->RemoteControlOffPane(), nullptr) << c.name;
        EXPECT_EQ(app->MainFrame()->RemoteControlOffPane()->text().toStdString(),
                  std::string("No remote control: ") + c.pane) << c.name;
        // Rendered as a tooltip is: markup when it looks like markup.
        const QString tip = app->MainFrame()->RemoteControlOffPane()->toolTip();
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_NE(shown.toPlainText().toStdString().find(c.said), std::string::npos) << c.name;
        if (!c.path.empty()) {
            EXPECT_NE(shown.toPlainText().toStdString().find(c.path), std::string::npos) << c.name;
        }
        EXPECT_TRUE(app->Router().Query(ID_APP_ABOUT).Enabled());
        app->ExitInstance();
        app.reset();
    }
}

// As root: a client under another user id is closed unread, with no reply and no post.
TEST_F(RemoteFixture, AClientOfAnotherUserIsClosedUnread) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another user id";
    // Let the other user reach the socket at all; the peer check is what must stop it.
    const std::string path = Path();
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod((dir.Path() + "/runtime").c_str(), 0711), 0);
    ASSERT_EQ(::chmod(fs::path(path).parent_path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const auto connect = Packet("CONNECT"), start = Packet("START");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = ConnectTo(path);
        if (fd < 0) _exit(4);
        ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
        ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) _exit(5);  // never closed
        uint8_t buf[256];
        _exit(::recv(fd, buf, sizeof buf, 0) <= 0 ? 0 : 6);  // closed (or reset), nothing said
    }
    int status = -1;
    EXPECT_TRUE(PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Settle(20);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(app->MainFrame()->RemoteClient(), 0u);
}
