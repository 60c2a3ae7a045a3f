/*
 * Validates and decodes the data ring's records in place. ReadRecord takes the oldest committed
 * record from get_element, decodes its length, type and channel code into a RingRecord, and checks
 * only records of known types. The RingRecord accessors then read words by index through the ring
 * until the consumer pops the record.
 */
#include "acquisition/link/ring_record.h"

#include <algorithm>
#include <cstring>

#include "model/logger.h"
#include "model/meas_param.h"

namespace gpr {

namespace {
// Sensor values are signed 14-bit numbers in the low bits of their words.
constexpr int kSensorMask = 0x3FFF;
constexpr int kSensorSignBit = 0x2000;
}  // namespace

// Counts bytes after word 0. The type word takes 2, so 6 adds two words, 4 adds one word and 10
// adds four words.
int MinRecordLength(uint8_t type) {
    switch (type) {
        case REC_TRACE:
        case REC_POSITION:
        case REC_PREV_TIME: return 6;
        case REC_WORKLOAD:
        case REC_BATTERY:
        case REC_UNIT_STATUS: return 4;
        case REC_EM_SENSOR: return 10;
        default: return 2;
    }
}

bool RingRecord::KnownType() const {
    switch (type) {
        case REC_TRACE:
        case REC_POSITION:
        case REC_PREV_TIME:
        case REC_WORKLOAD:
        case REC_BATTERY:
        case REC_EM_SENSOR:
        case REC_UNIT_STATUS: return true;
        default: return false;
    }
}

int RingRecord::CopySamples(int16_t* dst, int max) const {
    int n = SampleCount();
    if (n > max) n = max;
    if (n <= 0) return n;
    // At most two pieces: up to the array's end, then from its start.
    const int from = ring->Wrap(start + kTraceSampleWord);
    // Example: with Size 100, from 95 and n 8, the first copy takes 5 words from index 95 and the
    // second takes 3 from index 0. Without a wrap the second copy is empty.
    const int first = std::min(n, ring->Size() - from);
    std::memcpy(dst, ring->Words() + from, sizeof(int16_t) * first);
    std::memcpy(dst + first, ring->Words(), sizeof(int16_t) * (n - first));
    return n;
}

const int16_t* RingRecord::SamplesInPlace() const {
    const int from = ring->Wrap(start + kTraceSampleWord);
    // Samples that end exactly at Size still count as in place.
    if (from + SampleCount() > ring->Size()) return nullptr;
    return reinterpret_cast<const int16_t*>(ring->Words() + from);
}

int RingRecord::SensorValue(int i) const {
    const int v = Word(kRecordPayloadWord + i) & kSensorMask;
    // Example: 0x3FFF becomes 16383 - 16384 = -1, while 0x1FFF stays 8191.
    return v >= kSensorSignBit ? v - (kSensorMask + 1) : v;
}

RecordRead ReadRecord(DataRing& ring, RingRecord& rec, Logger* log) {
    const int start = ring.get_element();
    if (start == DataRing::kEmpty) return RecordRead::Empty;
    if (start < 0) return RecordRead::Inconsistent;
    // Cleared so that a record without a type logs its type and code as 0.
    rec = RingRecord{};
    rec.ring = &ring;
    rec.start = start;
    rec.length = ring.Word(start, 0);
    const char* why = nullptr;
    if (rec.length < 2) {
        why = "no type";
    } else {
        const uint16_t w1 = ring.Word(start, kRecordTypeWord);
        rec.type = static_cast<uint8_t>(w1 >> 8);
        rec.code = static_cast<uint8_t>(w1 & 0xFF);
        // Example: code 37 gives slot 3, channel 7.
        rec.slot = rec.code / kCodesPerSlot;
        rec.channel = rec.code % kCodesPerSlot;
        // Unknown types skip these checks and return as Record, for the consumers to skip.
        if (rec.KnownType()) {
            if (rec.length < MinRecordLength(rec.type))
                why = "too short";
            else if (rec.type == REC_TRACE && rec.SampleCount() > kMaxTraceSamples)
                why = "too many samples";
            else if (rec.slot >= kSlotCount || rec.channel >= kChannelCount)
                why = "bad channel code";
        }
    }
    if (why) {
        if (log)
            log->Write("ReadRecord", LOG_WRN, "Invalid record skipped (%s): len=%d type=0x%02X code=%d", why,
                       rec.length, rec.type, rec.code);
        return RecordRead::Invalid;
    }
    return RecordRead::Record;
}

}  // namespace gpr
