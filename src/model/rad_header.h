#pragma once
// Header of one slot and channel: the fields of its ".rad" text file, which describes the samples of the
// ".rd3" file beside it (count per trace, sampling, stacking, signal position, trigger, texts, trace count).
#include <cstdint>
#include <string>

namespace gpr {

struct RadarDataContext;
class LineReader;

class CRadHeader {
public:
    static constexpr size_t kTextSize = 81;  // 80 bytes of text and the terminating zero

    CRadHeader();

    void Reset();
    // Reset for a new recording: the operator's texts typed before the start stay for its header.
    void ResetKeepingTexts();
    // Writes the 38 lines through a temporary file and a rename: 0, or 6 with the previous file kept.
    int Write(int slot, int channel);
    // 0 after reading, 5 when the file cannot be opened (the header unchanged then).
    int Read();
    void FillFromParams(int slot, int channel);
    bool ApplyToParams(int slot, int channel);

    // The 38 lines as written, each followed by CR LF.
    std::string Format() const;
    // Reads the lines of a header text (LF or CR LF) as Read does with a file.
    void ParseText(const std::string& text);

    std::string m_strRadPath;
    char m_szCustomer[kTextSize] = {};
    char m_szOperator[kTextSize] = {};
    char m_szSite[kTextSize] = {};
    char m_szComment[kTextSize] = {};
    char m_szAntennas[kTextSize] = {};
    int32_t m_nFreqSteps = 0;
    int32_t m_nStacks = 0;
    int32_t m_nRawSignalPos = 0;
    float m_fAntSeparation = 0.0f;
    double m_dInterval = 0.0;
    double m_dSysCal = 0.0;
    uint8_t m_nTrigger = 0;  // 0..127 wheel preset, 0x80..0xFE time, 0xFF key
    uint8_t m_nRamp = 0;     // 0 short, 1 intermediate, 2 long
    int32_t m_nSamples = 0;
    double m_dWheelCal = 0.0;
    int16_t m_nPosDirection = 0;
    float m_fFrequency = 0.0f;
    int32_t m_nLastTrace = 0;  // trace count; traces are 0 .. count - 1

    // Set by the radar data store; a header without one writes itself unchanged.
    const RadarDataContext* m_pHeaderCtx = nullptr;

private:
    void ReadLines(LineReader& reader);
};

// Copies text into a fixed field, at most 80 bytes, never splitting a UTF-8 character.
void SetHeaderText(char (&field)[CRadHeader::kTextSize], const std::string& text);
// "STACK EXPONENT": halvings of the stacks (as unsigned 16-bit) down to 1; 0 when they are 1 or less.
int StackExponent(int32_t stacks);

}  // namespace gpr
