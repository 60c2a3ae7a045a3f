#pragma once
// One trace (CSTrace) and the write ring of one slot and channel (CMeaBuf).
#include <cstdint>
#include <memory>

namespace gpr {

class SampleFile;

// Longest trace the unit delivers, the header may declare and every buffer holds: the write-ring and
// display-store slots, the worker's work trace and the view's columns. The one home of this limit.
constexpr int kMaxTraceSamples = 2048;

class CSTrace {
public:
    CSTrace();                  // kMaxTraceSamples zero samples
    explicit CSTrace(int count);  // count zero samples (0..32767)
    ~CSTrace();
    CSTrace(const CSTrace& other);
    CSTrace& operator=(const CSTrace& other);
    CSTrace(CSTrace&& other) noexcept;
    CSTrace& operator=(CSTrace&& other) noexcept;

    void Clear();
    // Copies the first min(m_nCount, count) samples; the rest keep their values. Returns the number copied.
    int CopyFrom(const CSTrace& src);
    int CopyFrom(const int16_t* src, int count);
    // Sum of the samples divided by their count, truncated toward zero; 0 for an empty trace.
    int Mean() const;
    // Frees the samples and allocates count zero samples; the count is kept within 0..32767.
    void Resize(int count);
    // Reads m_nCount samples (raw little-endian) at a byte offset of the file. Returns the bytes read, or -1.
    int64_t ReadFrom(const SampleFile& file, int64_t offset);

    int16_t* m_pSamples = nullptr;
    int32_t m_nCount = 0;
};

// Write ring of 500 slots of kMaxTraceSamples samples; at most 499 traces wait, the oldest is dropped when full. Each
// slot carries the file trace number the append gave it.
class CMeaBuf {
public:
    static constexpr int kSlots = 500;

    CMeaBuf();
    virtual ~CMeaBuf();
    CMeaBuf(const CMeaBuf&) = delete;
    CMeaBuf& operator=(const CMeaBuf&) = delete;

    void Reset();
    int Count() const;
    void AdvanceWrite();

    // Copies at most kMaxTraceSamples samples (none for a negative count) into the write slot; returns the number copied.
    int Store(const int16_t* samples, int count);
    int16_t* Slot(int index) { return m_data.get() + static_cast<size_t>(index) * kMaxTraceSamples; }
    const int16_t* Slot(int index) const { return m_data.get() + static_cast<size_t>(index) * kMaxTraceSamples; }
    int32_t TraceNumber(int index) const { return m_numbers[index]; }
    void SetTraceNumber(int index, int32_t traceNo) { m_numbers[index] = traceNo; }

    // Hands every waiting trace, oldest first, to fn(samples, traceNo), then empties the ring.
    // Returns the number handed on.
    template <class Fn>
    int Drain(Fn&& fn) {
        int n = Count();
        for (int i = 0, slot = m_nRead; i < n; ++i, slot = (slot + 1) % kSlots) fn(Slot(slot), TraceNumber(slot));
        Reset();
        return n;
    }

    int32_t m_nRead = 0;   // first slot not yet handed on
    int32_t m_nWrite = 0;  // slot the next trace goes into

private:
    std::unique_ptr<int16_t[]> m_data;    // kSlots x kMaxTraceSamples samples, allocated once
    std::unique_ptr<int32_t[]> m_numbers;
};

}  // namespace gpr
