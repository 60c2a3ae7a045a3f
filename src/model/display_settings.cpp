#include "model/display_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "platform/config_file.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"

namespace gpr {

std::vector<uint8_t> ColourBytes(const uint32_t* colours, size_t count) {
    std::vector<uint8_t> bytes(4 * count);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(colours[i / 4] >> (8 * (i % 4)));
    return bytes;
}

void OverlayColourBytes(uint32_t* colours, size_t count, const uint8_t* bytes, size_t n) {
    n = std::min(n, 4 * count);
    for (size_t i = 0; i < n; ++i) {
        const unsigned shift = 8 * static_cast<unsigned>(i % 4);
        colours[i / 4] = (colours[i / 4] & ~(0xFFu << shift)) | (static_cast<uint32_t>(bytes[i]) << shift);
    }
}

CDisplaySettings::CDisplaySettings() : m_nGain(1) {
    SetGreyRamp();
    m_strPath = JoinPath(AppDataFolder(), "palette");
}

int CDisplaySettings::ClampGain(long long gain) {
    if (gain < kMinGain) return kMinGain;
    if (gain > kMaxGain) return kMaxGain;
    return static_cast<int>(gain);
}

void CDisplaySettings::SetGreyRamp() {
    for (int i = 0; i < kColors; ++i) m_colors[i] = static_cast<uint32_t>(i) * 0x040404u;
}

void CDisplaySettings::CopyPalette(const CDisplaySettings& other) {
    SetGain(other.m_nGain);
    for (int i = 0; i < kColors; ++i) m_colors[i] = other.m_colors[i];
}

void CDisplaySettings::LoadPalette() {
    if (ReadPalette()) return;
    SetGreyRamp();
    std::error_code ec;
    if (std::filesystem::symlink_status(m_strPath, ec).type() == std::filesystem::file_type::not_found) {
        // A first start: the default palette (the grey ramp) becomes the user's palette file, without a
        // warning. A failed write shows at exit, when the palette is saved again.
        WritePalette();
        return;
    }
    if (Notifier* n = GetNotifier()) n->ShowId(IDS_PALETTE_READ_ERROR);
}

void CDisplaySettings::SavePalette() const {
    if (WritePalette()) return;
    if (Notifier* n = GetNotifier()) n->ShowId(IDS_PALETTE_WRITE_ERROR);
}

std::string CDisplaySettings::PaletteText() const {
    std::string out;
    for (int i = 0; i < kColors; ++i) out += CFormat("%d", static_cast<int32_t>(m_colors[i])) + "\r\n";
    return out;
}

bool CDisplaySettings::WritePalette() const {
    const std::string text = PaletteText();
    return SaveTextFileAtomic(m_strPath, [&text](TextWriter& w) { return w.WriteBytes(text.data(), text.size()); });
}

namespace {

// 256 numbers of at most 11 characters each; anything far beyond is not a palette.
constexpr size_t kMaxPaletteBytes = 1u << 20;

// Reads white-space separated decimal integers the way a formatted text read does: a read that meets the
// end of the file before a digit changes nothing, and once any read has met the end no further value may
// be read. Anything that is not a whole decimal integer fails the read.
class PaletteTokenReader {
public:
    explicit PaletteTokenReader(std::string_view text) : m_text(text) {}
    enum class Result { Value, End, Bad };

    bool MetEnd() const { return m_metEnd; }

    Result Next(int32_t& value) {
        int c = Get();
        while (c != EOF && IsSpace(c)) c = Get();
        if (c == EOF) return Result::End;
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            c = Get();
        }
        long long magnitude = 0;
        bool digits = false;
        constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;
        while (c != EOF && c >= '0' && c <= '9') {
            digits = true;
            magnitude = magnitude * 10 + (c - '0');
            if (magnitude > kLimit) magnitude = kLimit;  // saturate; clamped below like every number read
            c = Get();
        }
        if (!digits) return Result::Bad;
        if (c != EOF && !IsSpace(c)) return Result::Bad;  // "12ab": not a decimal integer
        long long v = negative ? -magnitude : magnitude;
        if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
        if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
        value = static_cast<int32_t>(v);
        return Result::Value;
    }

private:
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    int Get() {
        if (m_pos >= m_text.size()) {
            m_metEnd = true;
            return EOF;
        }
        return static_cast<unsigned char>(m_text[m_pos++]);
    }
    std::string_view m_text;
    size_t m_pos = 0;
    bool m_metEnd = false;
};

}  // namespace

bool CDisplaySettings::ReadPalette() {
    const ConfigFileText file = ReadConfigFile(m_strPath, kMaxPaletteBytes);
    if (!file.Ok()) return false;
    PaletteTokenReader reader(file.text);
    bool ok = true;
    for (int i = 0; i < kColors && ok; ++i) {
        if (reader.MetEnd()) {
            ok = false;
            break;
        }
        int32_t v = 0;
        switch (reader.Next(v)) {
            case PaletteTokenReader::Result::Value: m_colors[i] = static_cast<uint32_t>(v); break;
            case PaletteTokenReader::Result::End: break;  // entry keeps its value
            case PaletteTokenReader::Result::Bad: ok = false; break;
        }
    }
    return ok;
}

}  // namespace gpr
