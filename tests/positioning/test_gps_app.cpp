// The GPS pieces on the real state record and radar data store: a receiver on a pseudo-terminal, the
// reader storing into the record, the posted messages drained into the GPS-fix handler.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <memory>

#include "gps_fixtures.h"
#include "memory_profile_store.h"
#include "model/app_state.h"
#include "platform/notifier.h"
#include "platform/profile_store.h"
#include "platform/ui_post.h"
#include "positioning/gps_app.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WithChecksum;

// openpty gives a master and slave pair. The slave's name becomes the device the port opens, and
// Send writes to the master as a receiver would. If openpty fails, path stays empty and SetUp
// stops the test.
struct Receiver {
    Receiver() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Receiver() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // A short write fails the test rather than sending half a sentence.
    void Send(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size())); }
    int master = -1, slave = -1;
    std::string path;
};

class GpsOnRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(rx.path.empty());
        // Links are wired in order: the record first, then the port's links to the record, UI
        // queue and notifier, then the store's GPS files via a copied context that is attached
        // back.
        app = std::make_unique<CAppState>(CAppState::Setup{"", dir.Path()});
        app->m_strCurrentDir = dir.Path();
        app->m_strDefaultFileName = "line";
        app->m_gpsPort = &port;
        port.SetLinks(MakeGpsPortLinks(*app, &ui, &notifier));
        port.m_strDevice = rx.path;

        RadarDataContext ctx = app->m_radarData.Context();
        ctx.notifier = &notifier;
        AttachGpsFiles(ctx, port, std::make_shared<GpsFileLinks>(MakeGpsFileLinks(*app, &profile)));
        app->m_radarData.Attach(ctx);
    }
    void TearDown() override {
        port.Close();
        if (app) {
            app->m_radarData.CloseAll();
            app->m_gpsPort = nullptr;
        }
    }
    // Sets a slot's trace count under the trace lock. The handler writes that count as the first
    // field of each coordinate line.
    void SetCount(int slot, int channel, int count) {
        ScopedLock lk(app->m_pLockTraceData);
        app->m_radarData.Channel(slot, channel).m_nLastTrace = count;
    }
    // Waits for the reader's post, then hands every queued message to the handler as the UI thread would.
    void DeliverFix() {
        auto first = ui.Take(test::kReaderPostBoundMs);
        ASSERT_TRUE(first.has_value());
        ASSERT_EQ(first->message, WM_GPS_FIX);
        // Take already removed the first message, so the handler runs once for it directly before
        // Pump delivers any others.
        OnGpsFix(*app, [this] { ++refreshes; });
        ui.Pump([this](const UiMessage& m) {
            if (m.message == WM_GPS_FIX) OnGpsFix(*app, [this] { ++refreshes; });
        });
    }

    TempDir dir;
    Receiver rx;
    MemoryProfileStore profile;
    RecordingUiPost ui;
    RecordingNotifier notifier;
    CGPSPort port;  // declared before the record goes, closed in TearDown
    std::unique_ptr<CAppState> app;
    int refreshes = 0;
};

// With output format 1 the files end in .fri; the next test, without it, gets .cor. Slot 0 channel
// 0 becomes A1 and slot 2 channel 1 becomes C2.
TEST_F(GpsOnRecord, EachUsedChannelGetsItsOwnCounts) {
    profile.WriteProfileInt("GPS Settings", "Output format", 1);
    app->m_measParams.m_param[0][0].m_bEnabled = true;
    app->m_measParams.m_param[2][1].m_bEnabled = true;
    ASSERT_TRUE(port.Open());
    ASSERT_EQ(app->m_radarData.StartRecording(), 0);
    EXPECT_EQ(notifier.Count(), 0u);
    app->m_bMeasuring = true;

    SetCount(0, 0, 3);
    SetCount(2, 1, 7);
    rx.Send(std::string(test::kPartGga) + "\r\n");
    DeliverFix();
    {
        ScopedLock lk(app->m_pLockGpsFix);
        EXPECT_NEAR(app->m_dLatitude, 48.1173, 1e-12);
        EXPECT_EQ(app->m_strNS, "N");
    }

    SetCount(0, 0, 5);  // only slot A moved on
    // 4807.040,S gives -(48 + 7.040/60) = -48.117333, and 01131.000,W gives -(11 + 31/60) =
    // -11.516667.
    rx.Send(WithChecksum("GPGGA,123520,4807.040,S,01131.000,W,1,08,0.9,545.5,M,46.9,M,,") + "\r\n");
    DeliverFix();
    EXPECT_EQ(refreshes, 2);

    const std::string a = app->m_radarData.m_gps[0][0]->Path();
    const std::string c = app->m_radarData.m_gps[2][1]->Path();
    EXPECT_EQ(a, dir.File("line_0001_A1.fri"));
    EXPECT_EQ(c, dir.File("line_0001_C2.fri"));
    app->m_bMeasuring = false;
    app->m_radarData.CloseAll();
    EXPECT_EQ(ReadFileBytes(a),
              "EU89-Geodetisk,P,G,HE\r\n"
              "3 48.11730000000 11.51666666667 545.40\r\n"
              "5 -48.11733333333 -11.51666666667 545.50\r\n");
    // Slot C gets one line because its count stayed at 7 while slot A moved from 3 to 5, so only A
    // gets a second line.
    EXPECT_EQ(ReadFileBytes(c), "EU89-Geodetisk,P,G,HE\r\n7 48.11730000000 11.51666666667 545.40\r\n");
}

TEST_F(GpsOnRecord, NoGpsFilesWhilePortClosedAndNoLinesWhileNotMeasuring) {
    app->m_measParams.m_param[1][0].m_bEnabled = true;
    // The port is closed: the store opens no coordinate file.
    ASSERT_EQ(app->m_radarData.StartRecording(), 0);
    EXPECT_EQ(notifier.Count(), 0u);
    // With the port closed the store names the coordinate file but does not create it on disk.
    EXPECT_EQ(app->m_radarData.m_gps[1][0]->Path(), dir.File("line_0001_B1.cor"));
    EXPECT_EQ(access(app->m_radarData.m_gps[1][0]->Path().c_str(), F_OK), -1);

    ASSERT_TRUE(port.Open());
    ASSERT_EQ(app->m_radarData.StartRecording(), 0);
    SetCount(1, 0, 4);
    rx.Send(std::string(test::kPartGga) + "\r\n");
    DeliverFix();  // not measuring
    // The refresh still runs while not measuring, but no line is written, so the file is created
    // yet stays empty.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(app->m_radarData.m_gps[1][0]->LastTrace(), 0);
    const std::string path = app->m_radarData.m_gps[1][0]->Path();
    app->m_radarData.CloseAll();
    EXPECT_EQ(ReadFileBytes(path), "");
}

}  // namespace
}  // namespace gpr
