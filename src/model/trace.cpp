/*
 * Holds trace samples two ways. CSTrace owns one zeroed heap array, with deep copies and
 * pointer-stealing moves. CMeaBuf keeps a fixed ring of full-length slots, each tagged with a
 * trace number: Store fills the write slot, AdvanceWrite moves on, and Drain hands the waiting
 * traces on oldest first.
 */
#include "model/trace.h"

#include <algorithm>
#include <cstring>

#include "platform/sample_file.h"

namespace gpr {

namespace {
// The trailing () value-initialises every sample to zero; a count of zero or less gives no array.
int16_t* NewZeroSamples(int count) { return count > 0 ? new int16_t[count]() : nullptr; }
}  // namespace

// A full-length trace must survive Resize's clamp.
static_assert(kMaxTraceSamples >= 1 && kMaxTraceSamples <= 32767);
CSTrace::CSTrace() : CSTrace(kMaxTraceSamples) {}

CSTrace::CSTrace(int count) { Resize(count); }

CSTrace::~CSTrace() { delete[] m_pSamples; }

CSTrace::CSTrace(const CSTrace& other) : m_pSamples(NewZeroSamples(other.m_nCount)), m_nCount(other.m_nCount) {
    if (m_nCount > 0) std::memcpy(m_pSamples, other.m_pSamples, sizeof(int16_t) * m_nCount);
}

CSTrace& CSTrace::operator=(const CSTrace& other) {
    if (this != &other) {
        // Copying first and then moving leaves this trace untouched if the allocation throws.
        CSTrace copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CSTrace::CSTrace(CSTrace&& other) noexcept : m_pSamples(other.m_pSamples), m_nCount(other.m_nCount) {
    other.m_pSamples = nullptr;
    other.m_nCount = 0;
}

CSTrace& CSTrace::operator=(CSTrace&& other) noexcept {
    if (this != &other) {
        delete[] m_pSamples;
        m_pSamples = other.m_pSamples;
        m_nCount = other.m_nCount;
        other.m_pSamples = nullptr;
        other.m_nCount = 0;
    }
    return *this;
}

void CSTrace::Clear() {
    if (m_nCount > 0) std::memset(m_pSamples, 0, sizeof(int16_t) * m_nCount);
}

int CSTrace::CopyFrom(const CSTrace& src) { return CopyFrom(src.m_pSamples, src.m_nCount); }

int CSTrace::CopyFrom(const int16_t* src, int count) {
    int n = std::min(m_nCount, count);
    // A null source or an empty side copies nothing and returns 0.
    if (n <= 0 || src == nullptr) return 0;
    std::memcpy(m_pSamples, src, sizeof(int16_t) * n);
    return n;
}

int CSTrace::Mean() const {
    if (m_nCount <= 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i < m_nCount; ++i) sum += m_pSamples[i];
    return static_cast<int>(sum / m_nCount);
}

void CSTrace::Resize(int count) {
    delete[] m_pSamples;
    m_nCount = std::clamp(count, 0, 32767);
    m_pSamples = NewZeroSamples(m_nCount);
}

int64_t CSTrace::ReadFrom(const SampleFile& file, int64_t offset) {
    if (m_nCount <= 0) return 0;
    return file.ReadAt(m_pSamples, sizeof(int16_t) * static_cast<size_t>(m_nCount), offset);
}

// ---- CMeaBuf ----

// The slots are left uninitialised: a slot is read only after a trace was stored in it, and untouched
// pages of the 2 MB block cost no memory.
CMeaBuf::CMeaBuf()
    : m_data(new int16_t[static_cast<size_t>(kSlots) * kMaxTraceSamples]), m_numbers(new int32_t[kSlots]()) {
    Reset();
}

CMeaBuf::~CMeaBuf() = default;

void CMeaBuf::Reset() {
    m_nRead = 0;
    m_nWrite = 0;
}

// Adding kSlots before the second modulo keeps the result non-negative after the write index
// wraps: write 3, read 498 gives -495 % 500 = -495, then 5.
int CMeaBuf::Count() const { return ((m_nWrite - m_nRead) % kSlots + kSlots) % kSlots; }

void CMeaBuf::AdvanceWrite() {
    m_nWrite = (m_nWrite + 1) % kSlots;
    // If the write index reached the read index the ring would look empty, so the oldest trace is
    // dropped and at most kSlots - 1 wait.
    if (m_nWrite == m_nRead) m_nRead = (m_nRead + 1) % kSlots;
}

int CMeaBuf::Store(const int16_t* samples, int count) {
    int n = std::clamp(count, 0, kMaxTraceSamples);
    if (n > 0 && samples) std::memcpy(Slot(m_nWrite), samples, sizeof(int16_t) * n);
    // Null samples report 0 copied, even for a positive count.
    return samples ? n : 0;
}

}  // namespace gpr
