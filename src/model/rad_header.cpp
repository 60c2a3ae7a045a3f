/*
 * Holds, formats and parses the fields of a header text file. Format turns the fields into CR LF
 * lines, and WriteFileSerialised writes that text under the store's header mutex, counting each
 * write so that WriteFileIfCurrent can skip a stale copy. Read and ParseText feed lines to
 * ReadLines, which fills the fields and then derives the ramp, trigger, interval and, when absent,
 * the calibration. Format splits the trigger byte into classes with ClassOf, and ReadLines
 * rebuilds the byte from the three flags Format writes.
 */
#include "model/rad_header.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "model/radar_data_context.h"
#include "model/text_helpers.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace gpr {

namespace {

constexpr size_t kMaxHeaderLine = 254;

enum class TriggerClass { Distance, Time, Key };

// Key is tested first because 0xFF also lies in the time range; 0xFE is Time, 0x7F Distance.
TriggerClass ClassOf(uint8_t trigger) {
    if (trigger == 0xFF) return TriggerClass::Key;
    if (trigger >= 0x80) return TriggerClass::Time;
    return TriggerClass::Distance;
}

}  // namespace

// The cut keeps at most kTextSize - 1 = 80 bytes, so the terminator always lands inside the
// 81-byte field.
void SetHeaderText(char (&field)[CRadHeader::kTextSize], const std::string& text) {
    const std::string line = OneLineText(text);
    std::string_view cut = CutUtf8(line, CRadHeader::kTextSize - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

// Only the low 16 bits count: read as signed they must exceed 1, then each halving adds one,
// giving floor(log2). 8 gives 3, 12 gives 3 (12, 6, 3, 1), and 40000, negative as int16, gives 0.
int StackExponent(int32_t stacks) {
    if (static_cast<int16_t>(stacks) <= 1) return 0;
    uint16_t s = static_cast<uint16_t>(stacks);
    int n = 0;
    while (s > 1) {
        s >>= 1;
        ++n;
    }
    return n;
}

CRadHeader::CRadHeader() { Reset(); }

// The interval and calibration hold the float-rounded values of their literals; 7174.63 with 60
// steps matches the calibration, as 1 / (60 × 7174.63) ≈ 2.323e-6.
void CRadHeader::Reset() {
    SetHeaderText(m_szCustomer, "_");
    SetHeaderText(m_szOperator, "_");
    SetHeaderText(m_szSite, "_");
    SetHeaderText(m_szAntennas, "_");
    m_nFreqSteps = 60;
    m_nStacks = 2;
    m_nRawSignalPos = 40000;
    m_fAntSeparation = 0.2f;
    m_dInterval = static_cast<double>(0.02f);
    m_dSysCal = static_cast<double>(2.323e-6f);
    m_nTrigger = 0;
    m_nRamp = 0;
    m_nSamples = 0;
    m_dWheelCal = 442.7;
    m_nPosDirection = 1;
    m_fFrequency = 7174.63f;
    m_nLastTrace = 0;
}

void CRadHeader::ResetKeepingTexts() {
    // The texts are copied out before Reset overwrites them with "_"; the antennas text is not
    // kept.
    const std::string customer = m_szCustomer, op = m_szOperator, site = m_szSite;
    Reset();
    SetHeaderText(m_szCustomer, customer);
    SetHeaderText(m_szOperator, op);
    SetHeaderText(m_szSite, site);
}

std::string CRadHeader::Format() const {
    const TriggerClass tc = ClassOf(m_nTrigger);
    const double samples = m_nSamples, steps = m_nFreqSteps;
    // Unsigned multiplication lets a huge samples × stacks wrap instead of overflowing a signed
    // int.
    const int32_t stackProduct =
        static_cast<int32_t>(static_cast<uint32_t>(m_nSamples) * static_cast<uint32_t>(m_nStacks));
    std::string s;
    s.reserve(1200);
    auto line = [&s](std::string text) {
        s += text;
        s += "\r\n";
    };
    line(CFormat("SAMPLES:%d", m_nSamples));
    line(CFormat("FREQUENCY:%11.6f", static_cast<double>(m_fFrequency)));
    line(CFormat("FREQUENCY STEPS:%d", m_nFreqSteps));
    // The raw position counts down from 65535: with the defaults (65535 − 40000) × 2.323e-6 × 1000
    // ≈ 59.317.
    line(CFormat("SIGNAL POSITION:%f", (65535.0 - m_nRawSignalPos) * m_dSysCal * 1000.0));
    line(CFormat("RAW SIGNAL POSITION:%d", m_nRawSignalPos));
    line(CFormat("DISTANCE FLAG:%d", tc == TriggerClass::Distance ? 1 : 0));
    line(CFormat("TIME FLAG:%d", tc == TriggerClass::Time ? 1 : 0));
    line(CFormat("PROGRAM FLAG:%d", tc == TriggerClass::Key ? 1 : 0));
    line("EXTERNAL FLAG:0");
    // Only a time trigger writes its interval as TIME INTERVAL; distance and key triggers both use
    // DISTANCE INTERVAL, which ReadLines takes back for a key header.
    line(CFormat("TIME INTERVAL:%9.6f", tc == TriggerClass::Time ? m_dInterval : 0.0));
    line(CFormat("DISTANCE INTERVAL:%9.6f", tc != TriggerClass::Time ? m_dInterval : 0.0));
    line(std::string("OPERATOR:") + m_szOperator);
    line(std::string("CUSTOMER:") + m_szCustomer);
    line(std::string("SITE:") + m_szSite);
    line(std::string("ANTENNAS:") + m_szAntennas);
    line("ANTENNA ORIENTATION:NOT VALID FIELD");
    line(CFormat("ANTENNA SEPARATION:%9.6f", static_cast<double>(m_fAntSeparation)));
    line(std::string("COMMENT:") + m_szComment);
    // Steps × calibration × samples × 1000: 60 steps, 2.323e-6 and 512 samples give about 71.36.
    line(CFormat("TIMEWINDOW:%9.6f", steps * m_dSysCal * samples * 1000.0));
    line(CFormat("STACKS:%d", m_nStacks));
    line(CFormat("STACK EXPONENT:%d", StackExponent(m_nStacks)));
    line(CFormat("STACKING TIME:%2.6f", stackProduct * 0.00001));
    line(LastTraceLine(m_nLastTrace));
    line(StopPositionLine(m_nLastTrace, m_dInterval));
    line(CFormat("SYSTEM CALIBRATION:%12.10f", m_dSysCal));
    line("START POSITION:0.000000");
    line(CFormat("SHORT FLAG:%d", m_nRamp == 0 ? 1 : 0));
    line(CFormat("INTERMEDIATE FLAG:%d", m_nRamp == 1 ? 1 : 0));
    line(CFormat("LONG FLAG:%d", m_nRamp == 2 ? 1 : 0));
    line("PREPROCESSING:0");
    line("HIGH:0");
    line("LOW:0");
    line("FIXED INCREMENT:0.300000");
    line("FIXED MOVES UP:0");
    line("FIXED MOVES DOWN:1");
    line("FIXED POSITION:0.000000");
    line(CFormat("WHEEL CALIBRATION:%9.6f", m_dWheelCal));
    line(CFormat("POSITIVE DIRECTION:%d", m_nPosDirection));
    return s;
}

std::string CRadHeader::LastTraceLine(int32_t count) { return CFormat("LAST TRACE:%d", count); }

std::string CRadHeader::StopPositionLine(int32_t count, double interval) {
    return CFormat("STOP POSITION:%10.6f", count * interval);
}

int CRadHeader::Write(int slot, int channel) {
    // Without a store, its parameter set, or while a stored file is viewed, the fields are written
    // as they stand.
    if (m_pHeaderCtx && m_pHeaderCtx->params && !m_pHeaderCtx->ViewOnly()) FillFromParams(slot, channel);
    return WriteFile();
}

int CRadHeader::WriteFile() { return WriteFileSerialised(nullptr); }

std::string CRadHeader::TargetPath() const {
    const size_t slash = m_strRadPath.rfind('/');
    // With a held folder only the file name is kept and joined to it, so the header follows the
    // folder wherever it now is.
    if (!m_pRadFolder || slash == std::string::npos) return m_strRadPath;
    return m_pRadFolder->PathOf(m_strRadPath.substr(slash + 1));
}

int CRadHeader::WriteFileIfCurrent(uint64_t writesSeen) { return WriteFileSerialised(&writesSeen); }

uint64_t CRadHeader::HeaderWrites() const {
    if (!m_pHeaderCtx) return 0;
    std::lock_guard<std::mutex> lk(m_pHeaderCtx->own->headerFile);
    return m_pHeaderCtx->own->headerWrites;
}

int CRadHeader::WriteFileSerialised(const uint64_t* writesSeen) {
    if (m_strRadPath.empty()) {
        m_nWriteError = ENOENT;
        return 6;
    }
    const std::string text = Format();
    std::unique_lock<std::mutex> serial;
    if (m_pHeaderCtx) {
        serial = std::unique_lock<std::mutex>(m_pHeaderCtx->own->headerFile);
        // A count that moved since writesSeen means a newer header was written; returning here
        // leaves file and counter untouched.
        if (writesSeen && *writesSeen != m_pHeaderCtx->own->headerWrites) return -1;
        // The counter rises before the file is written, so even a failed write makes older copies
        // stale.
        ++m_pHeaderCtx->own->headerWrites;
    }
    // A temporary file renamed over the old one keeps the previous header on any failure; a disk too full
    // for a new file still takes the header over its old blocks.
    m_nWriteError = RewriteTextFile(TargetPath(), text);
    return m_nWriteError == 0 ? 0 : 6;
}

int CRadHeader::Read() {
    LineReader reader;
    if (m_strRadPath.empty() || !reader.Open(m_strRadPath)) return 5;
    ReadLines(reader);
    return 0;
}

void CRadHeader::ParseText(const std::string& text) {
    LineReader reader;
    reader.OpenText(text);
    ReadLines(reader);
}

void CRadHeader::ReadLines(LineReader& reader) {
    // Flags and intervals are gathered first and combined after the loop, since the trigger
    // depends on which flags appear, in any order.
    bool keyFlag = false, timeFlag = false, distanceFlag = false;
    // A missing line leaves what the header held.
    double timeInterval = m_dInterval, distanceInterval = m_dInterval;
    char antennas[kTextSize];
    std::memcpy(antennas, m_szAntennas, kTextSize);
    int shortFlag = 0, intermediateFlag = 0, longFlag = 0;

    std::string line;
    for (;;) {
        // An over-long line is offered cut; the reader skips its rest.
        if (reader.ReadLine(line, kMaxHeaderLine) == LineReader::Result::End) break;
        ParseKeyInt(line, "LAST TRACE:", m_nLastTrace);
        ParseKeyInt(line, "SAMPLES:", m_nSamples);
        ParseKeyFloat(line, "FREQUENCY:", m_fFrequency);
        ParseKeyInt(line, "FREQUENCY STEPS:", m_nFreqSteps);
        ParseKeyInt(line, "STACKS:", m_nStacks);
        ParseKeyDouble(line, "SYSTEM CALIBRATION:", m_dSysCal);
        ParseKeyDouble(line, "WHEEL CALIBRATION:", m_dWheelCal);
        ParseKeyShort(line, "POSITIVE DIRECTION:", m_nPosDirection);
        ParseKeyBool(line, "PROGRAM FLAG:", keyFlag);
        ParseKeyBool(line, "TIME FLAG:", timeFlag);
        ParseKeyBool(line, "DISTANCE FLAG:", distanceFlag);
        ParseKeyDouble(line, "TIME INTERVAL:", timeInterval);
        ParseKeyDouble(line, "DISTANCE INTERVAL:", distanceInterval);
        ParseKeyFloat(line, "ANTENNA SEPARATION:", m_fAntSeparation);
        ParseKeyInt(line, "RAW SIGNAL POSITION:", m_nRawSignalPos);
        ParseKeyText(line, "ANTENNAS:", antennas, kTextSize);
        ParseKeyText(line, "COMMENT:", m_szComment, kTextSize);
        ParseKeyText(line, "CUSTOMER:", m_szCustomer, kTextSize);
        ParseKeyText(line, "OPERATOR:", m_szOperator, kTextSize);
        ParseKeyText(line, "SITE:", m_szSite, kTextSize);
        ParseKeyInt(line, "SHORT FLAG:", shortFlag);
        ParseKeyInt(line, "INTERMEDIATE FLAG:", intermediateFlag);
        ParseKeyInt(line, "LONG FLAG:", longFlag);
    }

    if (m_fAntSeparation < 0.01f) m_fAntSeparation = 0.1f;
    // The first flag equal to 1, in the order short, intermediate, long, picks the ramp; with none
    // the ramp stays.
    if (shortFlag == 1)
        m_nRamp = 0;
    else if (intermediateFlag == 1)
        m_nRamp = 1;
    else if (longFlag == 1)
        m_nRamp = 2;
    std::memcpy(m_szAntennas, antennas, kTextSize);

    // The wheel preset travels in the comment as "=<index>".
    const char* eq = std::strchr(m_szComment, '=');
    // Only the low 8 bits after the first '=' are kept: "=3" and "=259" both give preset 3;
    // without '=' the preset is 0.
    m_nTrigger = eq ? static_cast<uint8_t>(static_cast<unsigned>(AtoiClamped(eq + 1)) & 0xFFu) : 0;

    // Key beats time beats distance; a distance flag keeps the comment's preset. With no flag the
    // interval keeps its value from before reading.
    if (keyFlag) {
        m_nTrigger = 0xFF;
        m_dInterval = distanceInterval;
    } else if (timeFlag) {
        m_nTrigger = 0x80;
        m_dInterval = timeInterval;
    } else if (distanceFlag) {
        m_dInterval = distanceInterval;
    }

    // Computed in float as 1 / (steps × frequency), the inverse of the frequency FillFromParams
    // writes: 1 / (60 × 7174.63) ≈ 2.323e-6.
    if (m_dSysCal == 0.0 && m_nFreqSteps != 0 && m_fFrequency != 0.0f)
        m_dSysCal = 1.0f / (static_cast<float>(m_nFreqSteps) * m_fFrequency);
}

}  // namespace gpr
