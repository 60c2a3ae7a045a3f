// remote: sends one command to the running acquisition program and prints what it answers.
//   remote [--socket PATH] [--timeout MS] [--listen N] COMMAND [ARGUMENT]
// It announces itself with "CONNECT" first (unless that is the command), so the replies come to it. Each
// message received is printed as COMMAND<TAB>ARGUMENT. Exit status: 0 on the "ACK_" reply (and, with
// --listen N, after N "GPR_DATA_OK"); 1 on "ERROR", and on an "ACK_SET_PATH" or "ACK_SET_FILE" whose folder
// or base name is not the one sent (the program kept its old value); 2 on no server, no answer in time, a
// connection the program closed, bad usage or a text too long for its field (never cut). Every exit but 0
// says why on stderr. Before it sends anything it checks, as the program does, that the socket's folder is
// ours alone (our own, mode 0700, not a symlink) and that the program on the other end runs under our user
// id (or as root); otherwise it exits 2 with nothing sent.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/local_socket.h"
#include "shell/remote/remote_message.h"

namespace {

using gpr::remote::RemoteMessage;

constexpr int kExitAck = 0;
constexpr int kExitError = 1;
constexpr int kExitFailure = 2;

struct Options {
    std::string socketPath;
    int timeoutMs = 5000;
    long listen = 0;
    std::string command, argument;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "remote: %s\n"
                 "usage: remote [--socket PATH] [--timeout MS] [--listen N] COMMAND [ARGUMENT]\n"
                 "commands: CONNECT START START_NEW STOP CLOSE SET_PATH FOLDER SET_FILE NAME\n",
                 why);
    return kExitFailure;
}

bool ParseCount(const char* text, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > max) return false;
    out = v;
    return true;
}

// Fills o from argv; an empty text, or the reason the line is wrong.
std::string ParseOptions(int argc, char** argv, Options& o) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return name + " needs a value";
        long v = 0;
        if (name == "--socket") {
            o.socketPath = argv[i + 1];
        } else if (name == "--timeout" && ParseCount(argv[i + 1], INT_MAX, v)) {
            o.timeoutMs = static_cast<int>(v);
        } else if (name == "--listen" && ParseCount(argv[i + 1], 1000000, v)) {
            o.listen = v;
        } else {
            return "bad option " + name + " " + argv[i + 1];
        }
    }
    if (i >= argc) return "no command";
    o.command = argv[i++];
    if (i < argc) o.argument = argv[i++];
    if (i < argc) return "too many arguments";
    if (o.socketPath.empty()) o.socketPath = gpr::remote::DefaultSocketPath();
    return {};
}

class Client {
public:
    ~Client() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Connects within timeoutMs to a program we may trust; on failure says why on stderr, nothing sent.
    bool Connect(const std::string& path, int timeoutMs) {
        sockaddr_un addr{};
        if (!gpr::FillSocketAddress(path, addr)) return Fail("the socket path is too long: " + path);
        const std::string folder = gpr::SocketFolderOf(path);
        // No folder at all: no program has run (the program makes it); not a question of trust.
        struct stat st{};
        if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT)
            return Fail("no program is running: there is no socket folder " + folder);
        if (!gpr::IsPrivateFolder(folder))
            return Fail("the socket folder " + folder + " is not ours alone (owner, mode 0700, no symlink)");
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) return Fail(std::string("no socket: ") + std::strerror(errno));
        switch (gpr::ConnectWithin(m_fd, addr, timeoutMs)) {
            case gpr::ConnectResult::Connected: break;
            case gpr::ConnectResult::Busy: return Fail("no answer in time from " + path);
            case gpr::ConnectResult::NoServer:
            case gpr::ConnectResult::Failed:
                return Fail("no program listens on " + path + " (" + std::strerror(errno) + ")");
        }
        uid_t uid = 0;
        if (!gpr::PeerUid(m_fd, uid)) return Fail("cannot learn who listens on " + path);
        if (uid != ::geteuid() && uid != 0)
            return Fail("the program on " + path + " runs under user id " + std::to_string(uid) + ", not ours");
        // Sends wait at most the time-out too: a program that stops reading cannot hold us.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK) != 0)
            return Fail(std::string("cannot set up the connection: ") + std::strerror(errno));
        return true;
    }
    // False, having said why, when the message did not go out whole.
    bool Send(const RemoteMessage& m) {
        const ssize_t n = ::send(m_fd, m.Bytes().data(), m.Bytes().size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(m.Bytes().size())) return true;
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            std::fprintf(stderr, "remote: the program closed the connection before %s was sent\n",
                         m.GetCommand().c_str());
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            std::fprintf(stderr, "remote: no answer in time: the program did not take %s\n", m.GetCommand().c_str());
        else
            std::fprintf(stderr, "remote: sending %s failed (%s)\n", m.GetCommand().c_str(),
                         n < 0 ? std::strerror(errno) : "cut short");
        return false;
    }
    enum class Heard { Message, TimedOut, Closed, Failed };
    struct Received {
        Heard heard = Heard::Failed;
        std::optional<RemoteMessage> message;
        int error = 0;  // errno when Failed
    };
    // The next message of ours, printed; or why none came.
    Received Next(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {Heard::TimedOut, std::nullopt, 0};
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready == 0) return {Heard::TimedOut, std::nullopt, 0};
            if (ready < 0) {
                if (errno == EINTR) continue;
                return {Heard::Failed, std::nullopt, errno};
            }
            uint8_t buf[gpr::remote::kPayloadSize];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_TRUNC);
            if (n < 0 && errno == ECONNRESET) return {Heard::Closed, std::nullopt, 0};
            if (n < 0) return {Heard::Failed, std::nullopt, errno};
            // A sequenced-packet socket reads 0 at its end; the program never sends an empty packet.
            if (n == 0) return {Heard::Closed, std::nullopt, 0};
            auto m = RemoteMessage::FromPacket(buf, static_cast<size_t>(n));
            if (!m) continue;
            std::printf("%s\t%s\n", m->GetCommand().c_str(), m->GetArgument().c_str());
            std::fflush(stdout);
            return {Heard::Message, std::move(m), 0};
        }
    }

private:
    static bool Fail(const std::string& why) {
        std::fprintf(stderr, "remote: %s; nothing sent\n", why.c_str());
        return false;
    }
    int m_fd = -1;
};

// Says on stderr why no message came while waiting for what.
void SayNothingHeard(const Client::Received& r, const std::string& what, int timeoutMs) {
    switch (r.heard) {
        case Client::Heard::TimedOut:
            std::fprintf(stderr, "remote: no answer in time (%d ms) to %s\n", timeoutMs, what.c_str());
            break;
        case Client::Heard::Closed:
            std::fprintf(stderr, "remote: the program closed the connection before it answered %s\n", what.c_str());
            break;
        case Client::Heard::Failed:
            std::fprintf(stderr, "remote: reading the answer to %s failed (%s)\n", what.c_str(),
                         std::strerror(r.error));
            break;
        case Client::Heard::Message: break;
    }
}

// Waits for the reply to command (its "ACK_" or "ERROR"), printing whatever comes before it; the reply's
// argument goes to argument.
int AwaitReply(Client& c, const std::string& command, int timeoutMs, std::string& argument) {
    for (;;) {
        const Client::Received r = c.Next(timeoutMs);
        if (!r.message) {
            SayNothingHeard(r, command, timeoutMs);
            return kExitFailure;
        }
        const std::string got = r.message->GetCommand();
        argument = r.message->GetArgument();
        if (got == "ACK_" + command) return kExitAck;
        if (got == "ERROR") {
            std::fprintf(stderr, "remote: the program answered %s with ERROR: %s\n", command.c_str(), argument.c_str());
            return kExitError;
        }
    }
}

// The folder or base name the program answers with is the one sent: else it kept its old one. The program
// ends a folder with "/" and cuts a reply at the last whole character that fits its field.
bool ValueTaken(const std::string& command, const std::string& sent, const std::string& answered) {
    std::string expected = sent;
    if (command == "SET_PATH" && (expected.empty() || expected.back() != '/')) expected += '/';
    return answered == gpr::remote::CutWholeCharacters(expected, gpr::remote::kArgumentSize);
}

int Run(const Options& o) {
    RemoteMessage connect, message;
    connect.SetCommand("CONNECT");
    std::string argument = o.argument;
    // The program's working directory is not ours: a relative folder is made absolute here.
    if (o.command == "SET_PATH" && !argument.empty() && argument.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return Usage("cannot read the working directory");
        argument = std::string(cwd) + "/" + argument;
    }
    if (!message.SetCommand(o.command)) return Usage("the command is longer than 32 bytes");
    if (!message.SetArgument(argument)) return Usage("the argument is longer than 128 bytes");

    Client c;
    if (!c.Connect(o.socketPath, o.timeoutMs)) return kExitFailure;
    std::string answered;
    if (o.command != "CONNECT") {
        if (!c.Send(connect)) return kExitFailure;
        const int r = AwaitReply(c, "CONNECT", o.timeoutMs, answered);
        if (r != kExitAck) return r;
    }
    if (!c.Send(message)) return kExitFailure;
    const int r = AwaitReply(c, o.command, o.timeoutMs, answered);
    if (r != kExitAck) return r;
    if ((o.command == "SET_PATH" || o.command == "SET_FILE") && !ValueTaken(o.command, argument, answered)) {
        std::fprintf(stderr, "remote: %s \"%s\" was not taken; the program keeps \"%s\"\n", o.command.c_str(),
                     argument.c_str(), answered.c_str());
        return kExitError;
    }
    for (long heard = 0; heard < o.listen;) {
        const Client::Received m = c.Next(o.timeoutMs);
        if (!m.message) {
            SayNothingHeard(m, "the next GPR_DATA_OK", o.timeoutMs);
            std::fprintf(stderr, "remote: heard %ld of %ld GPR_DATA_OK\n", heard, o.listen);
            return kExitFailure;
        }
        if (m.message->GetCommand() == "GPR_DATA_OK") ++heard;
    }
    return kExitAck;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const std::string wrong = ParseOptions(argc, argv, o);
    if (!wrong.empty()) return Usage(wrong.c_str());
    return Run(o);
}
