// The serial listing reads sysfs only: which entries are devices, which built-in ports have a UART, the order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "fake_tty_tree.h"
#include "platform/serial_devices.h"

namespace gpr {
namespace {

using test::FakeTtyTree;
namespace fs = std::filesystem;

// Keeps only the names, so one EXPECT_EQ checks the whole order and prints both lists on failure.
std::vector<std::string> Names(const std::vector<SerialDevice>& devices)
{
    std::vector<std::string> out;
    for (const SerialDevice& d : devices) out.push_back(d.name);
    return out;
}

// ttyS1 reports type 0 and is dropped. The UARTs sort by number, so ttyS2 precedes ttyS10, the
// reverse of text order. The other devices follow by name, and entries without a device link are
// left out.
TEST(SerialDevices, UartsByNumberThenOtherDevicesByName)
{
    FakeTtyTree t;
    t.AddUart(10, "4\n");
    t.AddUart(2, "4\n");
    t.AddUart(1, "0\n");  // possible UART, none fitted
    t.AddUart(0, "4\n");
    t.Add("ttyUSB0");
    t.Add("ttyACM0");
    t.Add("tty0", false);     // virtual console: no device
    t.Add("ptmx", false);
    const std::vector<SerialDevice> d = ListSerialDevices(t.Root(), "/devroot");
    EXPECT_EQ(Names(d), (std::vector<std::string>{"ttyS0", "ttyS2", "ttyS10", "ttyACM0", "ttyUSB0"}));
    ASSERT_EQ(d.size(), 5u);
    // uart carries the port number for built-in ports and -1 for other devices; path joins the
    // given device root with the name.
    EXPECT_EQ(d[1].uart, 2);
    EXPECT_EQ(d[1].path, "/devroot/ttyS2");
    EXPECT_EQ(d[3].uart, -1);
    EXPECT_EQ(d[3].path, "/devroot/ttyACM0");
}

// Every ttyS entry whose type file is missing, empty, non-numeric, negative, too long, a FIFO or a
// folder is left out. ttyS12 with "4 " is dropped even though "4\n" is accepted above, so only a
// line end may follow the digits.
TEST(SerialDevices, BadTypesOddNamesAndLoopsAreNotOffered)
{
    FakeTtyTree t;
    t.Add("ttyS3", true);                 // no type
    t.Add("ttyS4", true, "");             // empty
    t.Add("ttyS5", true, "x4");           // junk
    t.Add("ttyS6", true, "-1");
    t.Add("ttyS7", true, "99999999999");  // too long to be a type
    t.Add("ttyS8", true);
    // Opening a FIFO for reading blocks until some writer opens it, so the listing must not read
    // it that way.
    ASSERT_EQ(mkfifo((t.Root() + "/ttyS8/type").c_str(), 0600), 0);  // a FIFO must not hold the listing
    t.Add("ttyS9", true);
    fs::create_directory(t.Root() + "/ttyS9/type");
    t.Add("ttyS01", true, "4");  // not the kernel's spelling: an ordinary device, offered by path
    t.Add("ttyS12", true, "4 ");
    // A device link that loops is only looked at, never followed.
    fs::create_directories(t.Root() + "/ttyLoop");
    fs::create_symlink("device", t.Root() + "/ttyLoop/device");
    // An entry that is itself a loop.
    fs::create_symlink("ttyX", t.Root() + "/ttyX");
    std::ofstream(t.Root() + "/stray");  // a plain file
    const std::vector<SerialDevice> d = ListSerialDevices(t.Root(), "/dev");
    // ttyLoop is offered because its device link exists as a link, even though it cannot be
    // resolved. The self-looping ttyX and the plain file are not offered.
    EXPECT_EQ(Names(d), (std::vector<std::string>{"ttyLoop", "ttyS01"}));
}

TEST(SerialDevices, MissingOrUnreadableFolderListsNothing)
{
    EXPECT_TRUE(ListSerialDevices("/nonexistent/sys/class/tty").empty());
    FakeTtyTree t;
    t.AddUart(0, "4");
    EXPECT_TRUE(ListSerialDevices(t.Root() + "/ttyS0/type").empty());  // a file, not a folder
    // Root ignores permission bits, so the unreadable case can only be checked as another user.
    // Permissions are restored so the final listing finds ttyS0 again.
    if (geteuid() != 0) {
        fs::permissions(t.Root(), fs::perms::none);
        EXPECT_TRUE(ListSerialDevices(t.Root()).empty());
        fs::permissions(t.Root(), fs::perms::owner_all);
    }
    EXPECT_EQ(ListSerialDevices(t.Root()).size(), 1u);
}

TEST(SerialDevices, RandomTreesOfferOnlyDevicesInOrder)
{
    // A fixed seed repeats the same 30 trees each run. The test checks only rules every listing
    // must keep, not exact contents.
    std::mt19937 rng(2207);
    const char* const stems[] = {"ttyS", "ttyUSB", "ttyACM", "tty", "console", "ttyS0", "rfcomm", ".", "a b"};
    const char* const types[] = {"0", "4", "", "junk", "1\n", "\n", "16"};
    for (int round = 0; round < 30; ++round) {
        FakeTtyTree t;
        const int entries = static_cast<int>(rng() % 300);
        for (int i = 0; i < entries; ++i) {
            const std::string name = std::string(stems[rng() % std::size(stems)]) + std::to_string(rng() % 40);
            // Names already in the tree are skipped, so each entry is added once.
            if (fs::exists(t.Root() + "/" + name) || name.find('/') != std::string::npos) continue;
            std::optional<std::string> type;
            if (rng() % 4) type = types[rng() % std::size(types)];
            t.Add(name, rng() % 3 != 0, type);
        }
        const std::vector<SerialDevice> d = ListSerialDevices(t.Root(), "/dev");
        for (size_t i = 0; i < d.size(); ++i) {
            SCOPED_TRACE(d[i].name);
            EXPECT_TRUE(fs::is_symlink(t.Root() + "/" + d[i].name + "/device"));
            EXPECT_EQ(d[i].path, "/dev/" + d[i].name);
            EXPECT_EQ(d[i].name.find(' '), std::string::npos);
            if (d[i].uart >= 0) {
                EXPECT_EQ(d[i].name, "ttyS" + std::to_string(d[i].uart));
            }
            if (i > 0) {
                const SerialDevice& a = d[i - 1];
                const SerialDevice& b = d[i];
                // UARTs come before all other devices. UARTs rise by number, and the others rise
                // by name.
                const bool inOrder = (a.uart >= 0 && b.uart < 0) || (a.uart >= 0 && a.uart < b.uart) ||
                                     (a.uart < 0 && b.uart < 0 && a.name < b.name);
                EXPECT_TRUE(inOrder) << a.name << " before " << b.name;
            }
        }
    }
}

}  // namespace
}  // namespace gpr
