// The cu-sim program on a real TAP adapter, reached through libpcap like the acquisition program reaches a unit.
#include <gtest/gtest.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "wire_decoder.h"

using namespace cusimtest;

namespace {

// Effective capability bit from /proc/self/status (CAP_NET_ADMIN 12, CAP_NET_RAW 13).
bool HasCapability(int bit) {
    // The CapEff line holds the effective capability mask in hex; with a mask of 0x3000, bits 12
    // and 13 are both set. A missing line counts as not having the capability.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            unsigned long long caps = std::stoull(line.substr(7), nullptr, 16);
            return (caps >> bit) & 1u;
        }
    }
    return false;
}

// The ioctl needs a socket but no address, so a datagram socket is opened only for the call. The
// zero-initialised request keeps the name terminated when it is cut to IFNAMSIZ - 1.
bool InterfaceMac(const std::string& name, Mac& mac) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq req{};
    std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool ok = ::ioctl(s, SIOCGIFHWADDR, &req) == 0;
    ::close(s);
    // For an Ethernet device, the first six bytes of sa_data are its hardware address.
    if (ok) std::memcpy(mac.data(), req.ifr_hwaddr.sa_data, 6);
    return ok;
}

// An adapter that does not exist yet makes the ioctl fail, so it reads as not up.
bool InterfaceUp(const std::string& name) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq req{};
    std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool up = ::ioctl(s, SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_UP);
    ::close(s);
    return up;
}

class CuSimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasCapability(12) || !HasCapability(13))
            GTEST_SKIP() << "cu-sim on a TAP adapter needs CAP_NET_ADMIN and CAP_NET_RAW (run as root); skipped";
        // The pid suffix keeps parallel runs apart, and "gprsimt" plus at most five digits stays
        // under IFNAMSIZ.
        m_name = "gprsimt" + std::to_string(::getpid() % 100000);
        m_pid = ::fork();
        ASSERT_GE(m_pid, 0);
        // In the child, _exit after a failed execv skips the parent's test state and atexit
        // handlers.
        if (m_pid == 0) {
            const char* args[] = {CUSIM_PROGRAM, "-i", m_name.c_str(), "--unit-id", "1234ABCD", "--seed", "3",
                                  "--slot", "B=hf+sensor", nullptr};
            ::execv(CUSIM_PROGRAM, const_cast<char* const*>(args));
            ::_exit(127);
        }
        // Waits up to 250 × 20 ms, that is 5 s, for the program to create the adapter and bring it
        // up.
        for (int i = 0; i < 250 && !InterfaceUp(m_name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(InterfaceUp(m_name)) << "cu-sim did not create " << m_name;
        ASSERT_TRUE(InterfaceMac(m_name, m_pcMac));
        char err[PCAP_ERRBUF_SIZE] = {};
        // The 2 ms read timeout makes pcap_next_ex return often, so Capture can check its deadline
        // between frames.
        m_pcap = pcap_open_live(m_name.c_str(), 65536, 1, 2, err);
        ASSERT_NE(m_pcap, nullptr) << err;
        // Only incoming frames are captured, so the test's own commands do not come back.
        pcap_setdirection(m_pcap, PCAP_D_IN);
    }

    // Stops the program with SIGTERM and polls for up to 5 s; a forced kill counts as a failure. A
    // clean stop must end with status 0 and the adapter removed.
    void TearDown() override {
        if (m_pcap) pcap_close(m_pcap);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            pid_t r = 0;
            for (int i = 0; i < 250 && r == 0; ++i) {
                r = ::waitpid(m_pid, &status, WNOHANG);
                if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (r == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                ADD_FAILURE() << "cu-sim did not end on SIGTERM";
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            }
            EXPECT_EQ(if_nametoindex(m_name.c_str()), 0u) << "the adapter was not removed";
        }
    }

    void Send(const Bytes& f) { ASSERT_EQ(pcap_sendpacket(m_pcap, f.data(), static_cast<int>(f.size())), 0); }

    // Unit frames captured within the time limit until `done` says enough.
    template <class Done>
    std::vector<Bytes> Capture(Done done, int limitMs = 30000) {
        std::vector<Bytes> frames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end && !done(frames)) {
            pcap_pkthdr* h = nullptr;
            const u_char* data = nullptr;
            // A return of 0 means the read timed out with no frame, so the loop goes back to check
            // the deadline and the done test.
            if (pcap_next_ex(m_pcap, &h, &data) != 1) continue;
            Bytes f(data, data + h->caplen);
            // Keeps frames of EtherType 0x5555 whose source is not the test's own address, that
            // is, frames from the simulated unit.
            if (f.size() >= 14 && Be16(&f[12]) == 0x5555 && std::memcmp(&f[6], m_pcMac.data(), 6) != 0)
                frames.push_back(std::move(f));
        }
        return frames;
    }

    // True once a type 1 frame answers the command with packet number pk.
    static bool HasAnswer(const std::vector<Bytes>& frames, uint16_t pk) {
        for (const Bytes& b : frames) {
            Frame f;
            if (DecodeFrame(b, f) && f.type == 1 && f.ansPk == pk) return true;
        }
        return false;
    }

    std::string m_name;
    pid_t m_pid = -1;
    pcap_t* m_pcap = nullptr;
    Mac m_pcMac{};
};

}  // namespace

TEST_F(CuSimProgram, AnswersDiscoveryAndUnitIdOverPcap) {
    // Discovery goes to the broadcast address because the unit's address is not known yet.
    Send(Command(2, 0xFFFF, 0, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, m_pcMac));
    std::vector<Bytes> frames = Capture([](const std::vector<Bytes>& f) { return HasAnswer(f, 2); });
    ASSERT_TRUE(HasAnswer(frames, 2)) << "no answer to discovery";
    Frame answer;
    ASSERT_TRUE(DecodeFrame(frames.back(), answer));
    EXPECT_EQ(answer.dst, m_pcMac);
    EXPECT_EQ(Be16(answer.payload.data()), 0xFFFF);
    EXPECT_EQ(answer.length, 60u);
    // The answer's source address is the unit's, and every later command is sent to it.
    const Mac unitMac = answer.src;

    Send(Command(3, 61, 0, 1, 0, 0, unitMac, m_pcMac));
    frames = Capture([](const std::vector<Bytes>& f) { return HasAnswer(f, 3); });
    ASSERT_TRUE(HasAnswer(frames, 3));
    ASSERT_TRUE(DecodeFrame(frames.back(), answer));
    // Matches the --unit-id 1234ABCD given to the child.
    EXPECT_EQ(Be32(answer.payload.data()), 0x1234ABCDu);

    // Slot B as configured on the command line: high-frequency with a sensor.
    Send(Command(4, 65, 1, 4, 0, 0, unitMac, m_pcMac));
    frames = Capture([](const std::vector<Bytes>& f) { return HasAnswer(f, 4); });
    ASSERT_TRUE(DecodeFrame(frames.back(), answer));
    EXPECT_EQ(answer.payload[3], 0xC0);

    // A 2048-sample trace crosses the adapter in full-size frames, before its answer.
    Send(Command(5, 1, 1, 2048, 0, 0, unitMac, m_pcMac));
    // The capture waits for the answer to this second command, so the trace frames sent before it
    // are already in the list.
    Send(Command(6, 14, 1, 1, 0, 0, unitMac, m_pcMac));
    frames = Capture([](const std::vector<Bytes>& f) { return HasAnswer(f, 6); });
    bool ok = false;
    std::string why;
    std::vector<Packet> packets = Assemble(frames, &ok, &why);
    ASSERT_TRUE(ok) << why;
    // Expected here: the answer to command 5, a type 2 packet of three frames holding the trace,
    // then the answer to command 6.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].type, 2);
    EXPECT_EQ(packets[1].frames, 3u);
    std::vector<Rec> r = Records(packets[1].words, &ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].type, 'f');
    EXPECT_EQ(TraceSamples(r[0]).size(), 2048u);
    EXPECT_EQ(packets[2].ansPk, 6);
}
