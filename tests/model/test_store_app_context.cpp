// The store inside the application state record reads the record's folder, names, flags and parameters.
#include <gtest/gtest.h>

#include "model/app_state.h"
#include "platform/paths.h"
#include "recording_notifier.h"
#include "store_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;

TEST(StoreAppContext, TheRecordsStoreRecordsIntoTheRecordsFolder) {
    TempDir dir;
    RecordingNotifier notices;
    SetNotifier(&notices);
    {
        CAppState app(CAppState::Setup{dir.Path(), dir.Path()});
        app.m_strCurrentDir = dir.Path() + "/data";
        ASSERT_TRUE(CreateFolders(app.m_strCurrentDir));
        app.m_strDefaultFileName = "Line";
        app.m_measParams.m_param[1][0].m_bEnabled = true;
        app.m_measParams.m_param[1][0].m_nSamples = 16;
        ASSERT_EQ(app.m_radarData.StartRecording(), 0);
        ASSERT_EQ(app.m_radarData.WriteRadHeaders(), 0);
        CRadarChannelFile& b1 = app.m_radarData.m_channel[1][0];
        EXPECT_EQ(b1.m_strRd3Path, app.m_strCurrentDir + "/Line_0001_B1.rd3");
        EXPECT_EQ(b1.AppendTrace(nullptr, 0), 0);
        b1.m_nLastTrace = 1;
        app.m_bMeasuring = true;
        EXPECT_TRUE(IsZero(b1.m_pRing->GetTrace(0), 16));  // measuring: no reload
        app.m_bMeasuring = false;
        EXPECT_EQ(b1.m_pRing->GetTrace(0), b1.m_pRing->SlotSamples(0));  // reloaded
        app.m_radarData.CloseAll();
    }
    SetNotifier(nullptr);
    for (uint32_t id : {130u, 132u, 155u}) EXPECT_FALSE(notices.Saw(id)) << id;  // settings files may speak
}

// A lock wired to the wrong member, or left out, lets the store race the worker without any test noticing.
TEST(StoreAppContext, TheRecordsStoreGuardsItsDataWithTheRecordsLocks) {
    TempDir dir;
    CAppState app(CAppState::Setup{"", dir.Path()});
    const RadarDataContext& ctx = app.m_radarData.Context();
    const struct {
        const char* name;
        CCriticalSection* inStore;
        CCriticalSection* inRecord;
    } locks[] = {
        {"trace data", ctx.LockTraceData(), app.m_pLockTraceData},
        {"data file", ctx.LockDataFile(), app.m_pLockDataFile},
        {"sensor data", ctx.LockEmData(), app.m_pLockEmData},
        {"driver", ctx.LockDriver(), app.m_pLockDriver},
    };
    for (const auto& l : locks) EXPECT_EQ(l.inStore, l.inRecord) << l.name;
    EXPECT_EQ(ctx.params, &app.m_measParams);
}

}  // namespace
}  // namespace gpr
