#pragma once
// Turns the frames the receive thread captures into the unit's packets: answers go to the answer ring, error
// reports to the log, data packets into the data ring. A data packet becomes visible to the consumers only
// when the first frame of the next packet (of any type) arrives. Pure: no I/O, driven by the receive thread,
// by tests and by the benchmark.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace gpr {

class AnswerRing;
class CommandFrame;
class DataRing;
class Logger;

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

private:
    void print_frame(const uint8_t* frame, size_t caplen);

    DataRing& m_ring;
    AnswerRing& m_answers;
    CommandFrame& m_frame;
    Logger& m_log;
    std::atomic<int> m_ethCorr{0};

    uint16_t exp_pk_num = 0;  // packet number expected
    uint16_t frame_cnt = 0;   // frames counted in the current packet
    bool first_pk = true;     // no packet seen yet
    bool prev_last = true;    // the previous frame ended its packet
};

}  // namespace gpr
