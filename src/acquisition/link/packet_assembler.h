#pragma once
// Turns the frames the receive thread captures into the unit's packets: answers go to the answer ring, error
// reports to the log, data packets into the data ring. A data packet becomes visible to the consumers only
// when the first frame of the next packet (of any type) arrives. Pure: no I/O, driven by the receive thread,
// by tests and by the benchmark.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "acquisition/link/data_ring.h"

namespace gpr {

class AnswerRing;
class CommandFrame;
class Logger;

// What the link lost since it was made: every count only grows, so a measurement takes the difference
// between its start and its stop. Written by the receive thread, read by anyone.
struct LinkLosses {
    uint64_t captureDrops = 0;       // frames the capture dropped before we could read them
    uint64_t packetsMissing = 0;     // packet numbers skipped: whole packets never seen
    uint64_t packetsIncomplete = 0;  // packets discarded because frames of them were missing
    uint64_t packetsRingFull = 0;    // data packets dropped because the data ring was full
    bool Any() const { return captureDrops || packetsMissing || packetsIncomplete || packetsRingFull; }
    LinkLosses Since(const LinkLosses& start) const {
        return {captureDrops - start.captureDrops, packetsMissing - start.packetsMissing,
                packetsIncomplete - start.packetsIncomplete, packetsRingFull - start.packetsRingFull};
    }
};

class PacketAssembler {
public:
    // The frame header and trailer around the payload: 20 bytes before it, 4 after it.
    static constexpr int kOverhead = 24;

    PacketAssembler(DataRing& ring, AnswerRing& answers, CommandFrame& frame, Logger& log);

    // Trailing bytes the adapter adds to every frame ("ETH CORR"); any integer.
    void SetEthCorr(int bytes) { m_ethCorr.store(bytes, std::memory_order_relaxed); }
    int EthCorr() const { return m_ethCorr.load(std::memory_order_relaxed); }
    // A fresh start, as at the start of the receive thread: no packet seen yet.
    void Reset();
    // One captured frame of caplen bytes.
    void OnFrame(const uint8_t* frame, size_t caplen);
    // The capture reported n more dropped frames: counted and logged.
    void OnCaptureDrops(uint64_t n);
    LinkLosses Losses() const;

private:
    // The fields of a frame addressed to us in our protocol.
    struct Fields {
        const uint8_t* frame;
        int length;  // captured bytes less ETH CORR
        int data_len;
        uint16_t cur_pk_num;
        uint8_t type;
        uint8_t chn;
        uint16_t ans_pk_num;
        uint8_t refuse;
        bool last_frame;
        uint16_t frame_num;
    };
    // What the ring steps of one frame did: events to log, and whether a packet became visible.
    struct Outcome {
        unsigned events = 0;
        bool committed = false;
        uint16_t packetsSkipped = 0;  // with a packet-number gap
        bool discarded = false;       // a packet that was being stored lost frames
    };

    // Drops runts and frames not meant for us, not in our protocol or not from the unit.
    bool Accept(const uint8_t* frame, size_t caplen, bool logging);
    // Reads the header and trailer; false when the length leaves no room for them.
    bool ParseFields(const uint8_t* frame, size_t caplen, bool logging, Fields& out);
    // Follows packet and frame numbers: commits a finished packet, drops one that lost frames.
    void TrackSequence(DataRing::PacketWriter& ring, const Fields& fields, Outcome& out);
    // Appends a data frame's payload, less the last frame's padding, to the packet being stored.
    void StoreData(DataRing::PacketWriter& ring, const Fields& fields, Outcome& out);
    // Logs the losses and refusals the ring steps found.
    void LogEvents(unsigned events, const Fields& fields, uint16_t packetsSkipped, bool discarded);
    // Hands answers to the answer ring and logs error reports.
    void Dispatch(const Fields& fields, bool logging);
    void DeliverAnswer(const Fields& fields, bool logging);
    void LogErrorReport(const Fields& fields);
    void print_frame(const uint8_t* frame, size_t caplen);

    DataRing& m_ring;
    AnswerRing& m_answers;
    CommandFrame& m_frame;
    Logger& m_log;
    std::atomic<int> m_ethCorr{0};
    std::atomic<uint64_t> m_captureDrops{0}, m_packetsMissing{0}, m_packetsIncomplete{0}, m_packetsRingFull{0};

    uint16_t exp_pk_num = 0;  // packet number expected
    uint16_t frame_cnt = 0;   // frames counted in the current packet
    bool first_pk = true;     // no packet seen yet
    bool prev_last = true;    // the previous frame ended its packet
};

}  // namespace gpr
