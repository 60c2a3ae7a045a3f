#pragma once
// Traces taken on request on the UI thread: the single-trace service of the set-up dialogs
// (CMeasureApp::SetSingleTraceMode, AcquireSingleTrace) and the key-triggered acquisition
// (CMeasureDoc::TriggerSingleTrace, with the steps below). Both hold the driver lock from the request until
// the record is consumed, so no other exchange (the device poll's connect empties the ring) can take the
// trace away.
#include "acquisition/measure_app.h"

namespace gpr {

class CDriver;
class DataRing;

// One key-triggered trace of one channel: its request and its answer, under the driver lock.
class KeyTraceRequest {
public:
    explicit KeyTraceRequest(CMeasureApp& app) : m_app(app) {}
    void Take(CDriver& drv, DataRing& ring, int slot, int channel);

private:
    // Reads the ring until it is empty, storing what the answer carries; counts the traces stored.
    void ConsumeRecords(DataRing& ring, TraceCountAdvance& stored);
    void StoreTrace(const RingRecord& r, TraceCountAdvance& stored);
    void StoreSensor(const RingRecord& r);

    CMeasureApp& m_app;
};

}  // namespace gpr
