#pragma once
// The radar data store: for each of the eight slots and two channels a channel record (header, display
// store, write ring, ".rd3" file), a marker list and a GPS coordinate file; for each slot a sensor record.
// It names, creates, opens and closes a measurement's data files.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "model/em_sensor_data.h"
#include "model/marker_list.h"
#include "model/radar_channel_file.h"
#include "model/radar_data_context.h"

namespace gpr {

class CRadarData {
public:
    static constexpr int kSlots = 8;
    static constexpr int kChannels = 2;
    // Measurement numbers above this are ignored by the search and never given out.
    static constexpr int64_t kMaxFileNumber = 999999999;

    // Without a context until Attach; display stores of displayCapacity traces.
    explicit CRadarData(int displayCapacity = CTraceRing::kDefaultCapacity);
    explicit CRadarData(RadarDataContext ctx, int displayCapacity = CTraceRing::kDefaultCapacity);
    virtual ~CRadarData();
    CRadarData(const CRadarData&) = delete;
    CRadarData& operator=(const CRadarData&) = delete;

    // Sets the context (and makes the GPS file objects from it). Only while no file is open.
    void Attach(RadarDataContext ctx);
    const RadarDataContext& Context() const { return m_ctx; }

    void CloseAll();
    void ResetHeaders();
    void ResetTraceRings();

    // m_strFileName = base name, "_" and one more than the highest number of the base name's ".rd3" files.
    void MakeNextFileName();
    // Names of the current slot and channel (one-slot naming) or of all sixteen (eight-slot naming).
    void BuildFileNames(const std::string& name, bool oneSlot);
    // Closes what is open, picks a number none of whose files exists, creates the files of every used
    // channel: 0, or 5 when a ".rd3" cannot be created (IDS_DATA_CONTAINER_ERROR shown).
    int StartRecording();
    // Header of every used channel: 0, or the first failure (6), whose message m_strHeaderFailure holds.
    int WriteRadHeaders();
    // Puts the ".rd3" files of the recording channels on the disk, so that a header written after it
    // counts only traces that are there; the files that could not be synced, with the system's reason.
    std::vector<std::string> SyncSampleFiles();
    // The message of string id for a file that could not be made or written: its text, then the file and
    // the system's reason.
    static std::string FileFailureText(uint32_t id, const std::string& path, int error);
    // Opens the current slot and channel of a stored measurement (name without folder); returns 0.
    int OpenForViewing(const std::string& name);

    CRadarChannelFile& Channel(int slot, int channel) { return m_channel[slot][channel]; }
    // The channel's trace count, read under the trace-data lock (the acquisition worker writes it);
    // 0 outside 0..7 / 0..1.
    int TraceCount(int slot, int channel) const;

    RadarDataContext m_ctx;
    std::string m_strFileName;
    std::string m_strHeaderFailure;  // the message of the last WriteRadHeaders' first failure, or empty
    // Why the last StartRecording could not create a file (errno), 0 when it did or refused the name.
    int m_nStartError = 0;
    std::array<std::array<CRadarChannelFile, kChannels>, kSlots> m_channel;
    CMarkerList m_markers[kSlots][kChannels];
    CEmSensorData m_emSensor[kSlots];
    std::unique_ptr<IGpsFile> m_gps[kSlots][kChannels];

private:
    // CloseAll without the header reset.
    void CloseFiles();
    bool IsSlottedUnit();
    bool ChannelUsed(int slot, int channel) const;
    bool SensorOn(int slot) const;
    std::pair<int, int> CurrentChannel() const;  // slot, channel; 0, 0 when out of range
    void NameChannel(const std::string& folder, const std::string& name, int slot, int channel);
    void BuildOneSlotNames(const std::string& name, int slot, int channel);
    void BuildEightSlotNames(const std::string& name);
    void NameSlotZeroSensor(const std::string& name);
    bool AnyTargetExists(bool slotted) const;
    int64_t HighestNumber(const std::string& folder, const std::string& base) const;
    // Steps of StartRecording.
    void NameRecordFiles(bool slotted);  // the set's names from m_strFileName
    // m_strFileName = the first free "<base>_NNNN" from the highest number on; false past the largest number.
    bool PickFreeFileName(const std::string& base, bool slotted);
    int CreateRecordFiles(bool slotted);  // every used channel's files and its slot's sensor file
    int CreateChannelFiles(int slot, int channel);
    void Show(uint32_t id);
};

}  // namespace gpr
