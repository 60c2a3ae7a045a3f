#pragma once
// The document core of the measurement: the start sequence, the stop, the worker it owns and the
// key-triggered traces (single_trace.cpp).
//
// Threads: the UI thread. Locks, where two are held at once: m_pLockStart -> m_pLockDriver -> the link's
// own. The stop holds none while it waits for the worker.
#include <memory>

#include "acquisition/measure_app.h"
#include "model/header_updater.h"
#include "model/recording_marker.h"
#include "platform/critical_section.h"

namespace gpr {

class CMeasureApp;
class MeasureWorker;

class CMeasureDoc {
public:
    explicit CMeasureDoc(CMeasureApp& app);
    // A worker still running is ended (woken, given the join time, then abandoned) and joined.
    ~CMeasureDoc();
    CMeasureDoc(const CMeasureDoc&) = delete;
    CMeasureDoc& operator=(const CMeasureDoc&) = delete;

    // What the start did; the values stay fixed, since tests and logs name them.
    enum StartResult : int {
        kStarted = 0,              // started, or already running
        kStartRefused = -1,        // no unit or no document, or the unit refused the start command
        kStartSensorMissing = -3,  // a wanted sensor was not found
        kStartNoChannel = -4,      // no channel is used
        kStartUnrecordable = -5,   // a used channel cannot record
        kStartSilentSlot = -6,     // a slot did not answer the module check
        kStartStoredFile = -7,     // a stored file is shown
        kStartNoFiles = -8,        // the files of a new measurement could not be created
        kStartNoHeaders = -9,      // their headers could not be written
        kStartNoMemory = -10,      // the data ring for the set-up's rate could not be allocated
    };
    // ID_MEASURE_START: refuses a stored file, opens the files of a new measurement or continues the open
    // ones, then starts.
    StartResult OnMeasureStart();
    // The start sequence on the files as they are.
    StartResult StartMeasurement();
    // Stops the unit, clears the measuring flag, then FinishRecording.
    void StopMeasurement();
    // The end of every recording, once the measuring flag is clear (the stop above, or the program's close,
    // which clears the flag itself): joins the worker, so the counts are final, ends the periodic header
    // updates, rewrites the ".rad" headers of the recording channels with the final counts and, once they
    // are written, removes the record of the recording in progress.
    void FinishRecording();
    // ID_MEASURE_STOP: stop (headers included), redraw.
    void OnMeasureStop();
    // ID_MEASURE_TRIGG: one key-triggered set of traces; reports a failure to the operator.
    void OnMeasureTrigg();
    // One trace of every used channel (key mode). False when code 01, code 03 or the consume error is set.
    bool TriggerSingleTrace();

    bool WorkerRunning() const;
    std::unique_ptr<MeasureWorker> m_pMeasureThread;

private:
    StartResult RunStartSequence();
    // The interval of every used slot brought to what the unit runs: whole ticks of its time base, or of the
    // trigger's wheel, in both records of the slot. A value from a settings file, a preset or an older file
    // then reaches the headers as the unit runs it.
    void KeepIntervalsInWholeTicks();
    // The steps of the start, in their order.
    // Zeroes the position offsets and restarts the numbering of channels not continued; the used channels.
    int ResetCounters();
    // Re-detects the modules, keeping a continued measurement's current channel; the first silent slot or -1.
    int RefreshUnit(bool continuing);
    // Refuses, with its message, a silent slot or a used channel that cannot record: less would be recorded
    // than the operator sees switched on. kStarted when neither.
    StartResult RefuseIncompleteRecording(int silentSlot);
    // Sets the measuring flag, clears the errors, zeroes the wheel counters and prepares every slot.
    void ArmUnit();
    // Programs every used slot with the current channel restored after; false when a sensor is missing.
    bool ProgramSlots(bool continuing);
    // Time base or wheel source, direction and trace modes; the wheel's calibration (ticks per metre).
    double ProgramTrigger(bool timeOrKey);
    // Interval, sensor, samples, stacks and channel mask of one slot; false when its sensor is missing.
    bool ProgramSlot(int slot, bool timeOrKey, double wheelCal, bool continuing);
    // A continued recording goes on from its stored trace count: numbering and position offsets.
    void ContinueFiles(int slot, int interval, bool timeOrKey);
    // Counts the wheel (or time) from where the recording stands.
    void ArmWheelCounter();
    // Sends the start command and, when the unit accepts it, releases the start lock and starts the worker.
    bool StartStreaming(ScopedLock& startLock);
    // Shows the first used channel of a new recording.
    void SelectFirstUsedChannel();

    void JoinWorker();
    // A recording now runs: its record in the application-data folder (which the next start looks for,
    // should the program not come to FinishRecording) and the periodic header updates.
    void GuardRecording();

    CMeasureApp& m_app;
    HeaderUpdater m_headerUpdater;
    recording_marker::Record m_record;  // the record of the recording in progress, held while it runs
};

}  // namespace gpr
