#pragma once
// Records of the data ring and the one validated reader that every consumer takes them through. A record
// is a word with the number of bytes after it, a word with the type (high byte) and the channel code
// (low byte, slot x 10 + channel), then its payload. Lengths and channel codes come from the unit and are
// checked here, so that no consumer copies past a record or indexes a slot or channel that does not exist.
#include <cstdint>

#include "acquisition/link/data_ring.h"
#include "model/trace.h"

namespace gpr {

class Logger;

// Words of a record: the byte count, the type and channel code, then the payload; a trace's payload is its
// 32-bit number and then the samples.
constexpr int kRecordTypeWord = 1;
constexpr int kRecordPayloadWord = 2;
constexpr int kTraceSampleWord = 4;
// A trace record's bytes after word 0 that are not samples: the type word and the trace number.
constexpr int kTraceHeaderBytes = 6;
// The channel code is slot x 10 + channel.
constexpr int kCodesPerSlot = 10;

// ReadRecord's sample limit is only a limit if a full trace record fits the 16-bit length word and the ring.
static_assert(kTraceHeaderBytes + 2 * kMaxTraceSamples <= UINT16_MAX &&
              kTraceSampleWord + kMaxTraceSamples < DataRing::kMinWords);

enum : uint8_t {
    REC_TRACE = 'f',
    REC_POSITION = ':',
    REC_PREV_TIME = ';',
    REC_WORKLOAD = '@',
    REC_BATTERY = 'M',
    REC_EM_SENSOR = '\\',
    REC_UNIT_STATUS = ']',
};

// One record in place in the ring; valid between the read and pop_element.
struct RingRecord {
    const DataRing* ring = nullptr;
    int start = 0;         // index of word 0
    uint16_t length = 0;   // word 0: bytes after word 0
    uint8_t type = 0;
    uint8_t code = 0;      // channel code
    int slot = 0;          // code / 10
    int channel = 0;       // code % 10

    uint16_t Word(int k) const { return ring->Word(start, k); }
    // Words k and k + 1 as one value, high word first.
    uint32_t U32(int k) const { return (uint32_t(Word(k)) << 16) | Word(k + 1); }
    // Trace records: the trace number and the samples from word 4 on.
    uint32_t TraceNumber() const { return U32(kRecordPayloadWord); }
    int SampleCount() const { return length >= kTraceHeaderBytes ? (length - kTraceHeaderBytes) / 2 : 0; }
    // Copies the samples (at most max of them, wrapping at the ring's end); returns how many.
    int CopySamples(int16_t* dst, int max) const;
    // The samples where they lie in the ring, or nullptr when they wrap at the array's end. Valid until
    // pop_element.
    const int16_t* SamplesInPlace() const;
    // Sensor records: value i (0..3), signed 14-bit from the low 14 bits of word 2 + i.
    int SensorValue(int i) const;
    bool KnownType() const;
};

enum class RecordRead {
    Record,        // a valid record (of a known type, or of an unknown type that consumers skip)
    Empty,         // nothing committed
    Invalid,       // whole in the ring but too short for its type or naming no slot/channel: pop and go on
    Inconsistent,  // claims more words than were committed (get_element -2 or -3): a fault of the ring
};

// Takes the oldest record of the ring without consuming it. An invalid record is logged (WRN) when a log is
// given; the consumer pops it and goes on.
RecordRead ReadRecord(DataRing& ring, RingRecord& rec, Logger* log = nullptr);

// The smallest word 0 a record of this type may carry (2 for types the consumers skip).
int MinRecordLength(uint8_t type);

}  // namespace gpr
