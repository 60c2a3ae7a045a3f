#pragma once
// Header of one slot and channel: the fields of its ".rad" text file, which describes the samples of the
// ".rd3" file beside it (count per trace, sampling, stacking, signal position, trigger, texts, trace count).
#include <cstdint>
#include <memory>
#include <string>

namespace gpr {

class HeldFolder;
struct RadarDataContext;
class LineReader;

class CRadHeader {
public:
    static constexpr size_t kTextSize = 81;  // 80 bytes of text and the terminating zero

    CRadHeader();

    void Reset();
    // Reset for a new recording: the operator's texts typed before the start stay for its header.
    void ResetKeepingTexts();
    // Fills the header from the parameters (unless a stored file is viewed) and writes it (WriteFile).
    int Write(int slot, int channel);
    // Writes the 38 lines as the fields hold them: through a temporary file and a rename, or, when no new
    // file can be made (a full disk, no descriptor left), over the existing file in place. 0, or 6 with
    // m_nWriteError telling why. While the set records, into the folder held since its start.
    int WriteFile();
    // 0 after reading, 5 when the file cannot be opened (the header unchanged then).
    int Read();
    void FillFromParams(int slot, int channel);
    bool ApplyToParams(int slot, int channel);

    // WriteFile, unless a header of the store was written after `writesSeen` (HeaderWrites() taken before
    // this header's fields were copied): then nothing is written and -1 returned, so an older copy never
    // overwrites a newer header.
    int WriteFileIfCurrent(uint64_t writesSeen);
    // How many header writes the store has made so far (0 for a header without a store).
    uint64_t HeaderWrites() const;

    // The 38 lines as written, each followed by CR LF.
    std::string Format() const;
    // Lines 23 and 24 as Format writes them (without the line end).
    static std::string LastTraceLine(int32_t count);
    static std::string StopPositionLine(int32_t count, double interval);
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

    // The errno of the last failed WriteFile (0 after a success).
    int m_nWriteError = 0;

    // The folder of the header while its set records (held from the recording's start): a data folder
    // renamed meanwhile still gets the header beside its ".rd3". Copies share it.
    std::shared_ptr<const HeldFolder> m_pRadFolder;

    // Set by the radar data store; a header without one writes itself unchanged.
    const RadarDataContext* m_pHeaderCtx = nullptr;

private:
    void ReadLines(LineReader& reader);
    int WriteFileSerialised(const uint64_t* writesSeen);
    // Where a write goes: the held folder's entry of the header's name, else its path.
    std::string TargetPath() const;
};

// Copies text into a fixed field, at most 80 bytes, never splitting a UTF-8 character.
void SetHeaderText(char (&field)[CRadHeader::kTextSize], const std::string& text);
// "STACK EXPONENT": halvings of the stacks (as unsigned 16-bit) down to 1; 0 when they are 1 or less.
int StackExponent(int32_t stacks);

}  // namespace gpr
