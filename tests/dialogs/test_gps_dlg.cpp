// The GPS settings dialog on a made-up sysfs tree, a pseudo-terminal as the receiver and recorded boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "dialogs/gps_dlg.h"
#include "fake_tty_tree.h"
#include "gps_fixtures.h"
#include "platform/serial_devices.h"
#include "positioning/gps_port.h"
#include "pty_pair.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"
#include "resources/string_ids.h"
#include "thread_count.h"

namespace gpr {
namespace {

using test::FakeTtyTree;
using test::Pty;

// A device path whose parent folder the tests expect not to exist, so opening it fails; the cases
// check that it is kept as typed or stored.
constexpr const char* kAbsent = "/nonexistent-gpr-test/ttyGPS0";

// The port's links point at the fields declared above it, so the port is destroyed before them; it
// is built with no machine, and FillMachine is called only by tests that need listed ports.
struct GpsHarness {
    CCriticalSection sentenceLock;
    std::mutex fixMutex;
    GpsFix fix;
    RecordingUiPost ui;
    RecordingNotifier notifier;
    CGPSPort port;
    FakeTtyTree tree;

    GpsHarness() {
        GpsPortLinks links;
        links.lockGpsSentence = &sentenceLock;
        // The fix may be stored from the port's reader, so it is written under fixMutex and the
        // test that reads it takes the same mutex.
        links.storeFix = [this](const GpsFix& f) {
            std::lock_guard<std::mutex> lock(fixMutex);
            fix = f;
        };
        links.ui = &ui;
        links.notifier = &notifier;
        port.SetLinks(links);
    }
    // Each call lists the fake tree's devices under "/dev" again; the root is copied into the
    // closure, so the dialog never holds the harness itself.
    GpsSettingsModel::ListPorts Lister() const {
        return [root = tree.Root()] { return ListSerialDevices(root, "/dev"); };
    }
    // The machine the dialog is shown on: ttyS0 and ttyS2 with UARTs, ttyS1 without, ttyS29 past the table,
    // a USB and an ACM receiver.
    void FillMachine() const {
        // Only ttyS0 and ttyS2 reach the port list, as COM1 and COM3: ttyS1 has "0" and ttyS29
        // lies past the table.
        tree.AddUart(0, "4\n");
        tree.AddUart(1, "0\n");
        tree.AddUart(2, "4\n");
        tree.AddUart(29, "4\n");
        tree.Add("ttyUSB0");
        tree.Add("ttyACM0");
    }
};

// Item texts in list order, so a whole list is compared in one expectation.
std::vector<std::string> Texts(const QComboBox* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
    return out;
}

TEST(GpsDlg, ListsPresentPortsByNameThenReceiversByPath)
{
    GpsHarness h;
    h.FillMachine();
    CGPSDlg dlg(h.port, h.Lister());
    dlg.OnInitDialog();
    // Serial ports come first as COM followed by their index plus one; receivers follow sorted by
    // path, so ttyACM0 comes before ttyUSB0.
    EXPECT_EQ(Texts(dlg.PortCombo()), (std::vector<std::string>{"COM1", "COM3", "/dev/ttyACM0", "/dev/ttyUSB0"}));
    // "COM3" carries 2, the zero-based index that is kept in m_nComPort.
    EXPECT_EQ(dlg.PortCombo()->itemData(1).toInt(), 2);
    // Path items carry kPathItem in place of an index, so OK stores their text as the device.
    EXPECT_EQ(dlg.PortCombo()->itemData(3).toInt(), GpsSettingsModel::kPathItem);
    // The six lists from the shared tables, with the defaults selected.
    EXPECT_EQ(Texts(dlg.SettingCombo(0)), (std::vector<std::string>{"TSIP", "NMEA"}));
    EXPECT_EQ(Texts(dlg.SettingCombo(1)).front(), "1200");
    EXPECT_EQ(Texts(dlg.SettingCombo(1)).back(), "115200");
    EXPECT_EQ(Texts(dlg.SettingCombo(2)), (std::vector<std::string>{"6", "7", "8"}));
    EXPECT_EQ(Texts(dlg.SettingCombo(3)), (std::vector<std::string>{"Even", "Mark", "None", "Odd", "Space"}));
    EXPECT_EQ(Texts(dlg.SettingCombo(4)), (std::vector<std::string>{"1", "1.5", "2"}));
    EXPECT_EQ(Texts(dlg.SettingCombo(5)),
              (std::vector<std::string>{"Drovanik Standard (*.cor)", "WSKTRANS (*.fri)", "UTM coordinates (*.utm)",
                                        "Raw $GPGGA (*.gga)"}));
    // The defaults: NMEA, baud item 5, 8 data bits, "None" (third in the alphabetic parity list),
    // one stop bit, the first output format.
    const int expected[] = {1, 5, 2, 2, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dlg.SettingCombo(i)->currentIndex(), expected[i]) << i;
    // Reject stores nothing.
    dlg.reject();
}

TEST(GpsDlg, StoredSettingsShowAndOkKeepsWhatIsNotListed)
{
    struct Case {
        const char* what;
        int comPort;
        std::string device;
        int selected;            // item of the port list; -1: none
        std::string text;        // the port field
    };
    // A non-empty device decides the selection over the index: "listed path" has index 4 yet
    // selects item 3. Index 5 (COM6) is not listed, so nothing is selected and the field is empty;
    // an absent path is shown as text with no selection.
    const Case cases[] = {
        {"index 2", 2, "", 1, "COM3"},
        {"index 5 absent", 5, "", -1, ""},
        {"listed path", 4, "/dev/ttyUSB0", 3, "/dev/ttyUSB0"},
        {"path absent", 4, kAbsent, -1, kAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpsHarness h;
        h.FillMachine();
        h.port.m_nComPort = c.comPort;
        h.port.m_strDevice = c.device;
        h.port.m_nBaudRate = 42;  // outside its table: no selection, kept
        h.port.m_nOutputFormat = -3;
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.PortCombo()->currentIndex(), c.selected);
        EXPECT_EQ(dlg.PortCombo()->currentText().toStdString(), c.text);
        EXPECT_EQ(dlg.SettingCombo(1)->currentIndex(), -1);
        EXPECT_EQ(dlg.SettingCombo(5)->currentIndex(), -1);
        // OK with nothing listed chosen writes back the stored values unchanged, even the baud and
        // format that no list holds.
        dlg.accept();
        EXPECT_EQ(h.port.m_nComPort, c.comPort);
        EXPECT_EQ(h.port.m_strDevice, c.device);
        EXPECT_EQ(h.port.m_nBaudRate, 42);
        EXPECT_EQ(h.port.m_nOutputFormat, -3);
        // OK may have switched the port on; it is closed before the harness goes.
        h.port.Close();
    }
}

TEST(GpsDlg, ChoosingAPathKeepsTheIndexAndChoosingAComPortClearsThePath)
{
    GpsHarness h;
    h.FillMachine();
    h.port.m_nComPort = 2;
    {
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        dlg.PortCombo()->setCurrentIndex(3);
        dlg.accept();
        EXPECT_EQ(h.port.m_strDevice, "/dev/ttyUSB0");
        EXPECT_EQ(h.port.m_nComPort, 2);
        h.port.Close();
    }
    {
        // This dialog starts from the path stored by the first OK, so choosing COM1 must clear it
        // as well as set the index.
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        dlg.PortCombo()->setCurrentIndex(0);
        dlg.accept();
        EXPECT_EQ(h.port.m_strDevice, "");
        EXPECT_EQ(h.port.m_nComPort, 0);
        h.port.Close();
    }
}

TEST(GpsDlg, TypedPtyWithNmea4800OpensAndTheFixArrives)
{
    Pty pty;
    // An empty path means no pseudo-terminal could be made.
    ASSERT_FALSE(pty.path.empty());
    GpsHarness h;
    CGPSDlg dlg(h.port, h.Lister());
    dlg.OnInitDialog();
    // No machine was filled, so nothing is listed and the path goes into the editable field.
    EXPECT_EQ(dlg.PortCombo()->count(), 0);
    dlg.PortCombo()->setEditText(QString::fromStdString(pty.path));
    dlg.SettingCombo(0)->setCurrentIndex(1);  // NMEA
    dlg.SettingCombo(1)->setCurrentIndex(2);  // 4800
    dlg.SettingCombo(2)->setCurrentIndex(2);  // 8
    dlg.SettingCombo(3)->setCurrentIndex(2);  // None
    dlg.SettingCombo(4)->setCurrentIndex(0);  // 1
    dlg.SettingCombo(5)->setCurrentIndex(3);  // gga
    dlg.accept();
    ASSERT_TRUE(h.port.IsOpen());
    EXPECT_EQ(h.notifier.Count(), 0u);
    EXPECT_EQ(h.port.m_strDevice, pty.path);
    // Baud rate and format are stored as list indices (2 and 3), not as 4800 or a file type.
    EXPECT_EQ(h.port.m_nBaudRate, 2);
    EXPECT_EQ(h.port.m_nOutputFormat, 3);
    // One sentence written to the pseudo-terminal must come back as a posted WM_GPS_FIX within the
    // reader's bound.
    pty.Send(std::string(test::kPartGga) + "\r\n");
    const auto m = h.ui.Take(test::kReaderPostBoundMs);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->message, WM_GPS_FIX);
    std::lock_guard<std::mutex> lock(h.fixMutex);
    EXPECT_NEAR(h.fix.latitude, 48.1173, 1e-12);
}

TEST(GpsDlg, OkSwitchesOnOrShowsTheOpenMessage)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    {
        SCOPED_TRACE("off before");
        GpsHarness h;
        // Only the device is set; OK opens the port and starts its reader.
        h.port.m_strDevice = pty.path;
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        dlg.accept();
        EXPECT_TRUE(h.port.IsOpen());
        EXPECT_TRUE(h.port.ReaderRunning());
    }
    {
        SCOPED_TRACE("no ports, stored device absent");
        GpsHarness h;
        // With an empty list and a device that cannot open, OK keeps index 3 and shows one
        // open-failed message.
        h.port.m_nComPort = 3;
        h.port.m_strDevice = kAbsent;
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        dlg.accept();
        EXPECT_FALSE(h.port.IsOpen());
        EXPECT_EQ(h.port.m_nComPort, 3);
        EXPECT_EQ(h.notifier.CountId(IDS_GPS_OPEN_FAILED), 1u);
    }
}

TEST(GpsDlg, BadTypedPathsGetTheOpenMessagesAndNeverHang)
{
    test::TempDir dir;
    const std::string file = dir.File("plain");
    std::ofstream(file) << "x";
    const std::string fifo = dir.File("fifo");
    // A FIFO with no writer: the test requires OK to return for it as well.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint32_t id;
    };
    // Paths that open but are not serial lines get the set-mask message; paths that cannot be
    // opened get the open message: a missing one, a folder, a 4200-character name, leading spaces
    // (not trimmed) and a non-ASCII name.
    const Case cases[] = {
        {"/dev/null", IDS_GPS_SET_MASK_FAILED},
        {file, IDS_GPS_SET_MASK_FAILED},
        {fifo, IDS_GPS_SET_MASK_FAILED},
        {kAbsent, IDS_GPS_OPEN_FAILED},
        {dir.Path(), IDS_GPS_OPEN_FAILED},
        {"/dev/" + std::string(4200, 'x'), IDS_GPS_OPEN_FAILED},
        {"  /dev/ttyS0", IDS_GPS_OPEN_FAILED},
        {"/dev/tty\xC3\xBC" "0", IDS_GPS_OPEN_FAILED},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters so the long path does not flood the trace.
        SCOPED_TRACE(c.path.substr(0, 60));
        GpsHarness h;
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        dlg.PortCombo()->setEditText(QString::fromStdString(c.path));
        dlg.accept();
        EXPECT_FALSE(h.port.IsOpen());
        // The typed text is stored as typed even when opening fails.
        EXPECT_EQ(h.port.m_strDevice, c.path);
        ASSERT_EQ(h.notifier.Count(), 1u);
        EXPECT_EQ(h.notifier.Notices()[0].stringId, c.id);
    }
}

TEST(GpsDlg, CancelPutsGpsRecordingBackAsItWas)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    GpsHarness h;
    h.port.m_strDevice = pty.path;
    h.FillMachine();
    ASSERT_TRUE(h.port.Open());
    // Counted with the reader already running, to compare after the reopen.
    const size_t threads = test::ThreadCount();
    {
        CGPSDlg dlg(h.port, h.Lister());
        dlg.OnInitDialog();
        EXPECT_FALSE(h.port.IsOpen());  // off while the dialog is open
        dlg.PortCombo()->setCurrentIndex(0);
        dlg.SettingCombo(1)->setCurrentIndex(0);
        // Cancel must reopen the port with the device and baud item 5 it had, despite the changed
        // selections.
        dlg.reject();
    }
    EXPECT_TRUE(h.port.IsOpen());
    EXPECT_EQ(h.port.m_strDevice, pty.path);
    EXPECT_EQ(h.port.m_nBaudRate, 5);
    EXPECT_EQ(test::ThreadCount(), threads);  // one reader, as before
    pty.Send(std::string(test::kPartGga) + "\r\n");
    // The reopened reader delivers a fix again.
    EXPECT_TRUE(h.ui.Take(test::kReaderPostBoundMs).has_value());

    // Closed before the dialog: cancel leaves it closed and shows no message.
    h.port.Close();
    CGPSDlg dlg(h.port, h.Lister());
    dlg.OnInitDialog();
    dlg.reject();
    EXPECT_FALSE(h.port.IsOpen());
    EXPECT_EQ(h.notifier.Count(), 0u);
}

}  // namespace
}  // namespace gpr
