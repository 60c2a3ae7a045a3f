#include "acquisition/marker_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/profile_store.h"

namespace gpr {

namespace {
constexpr const char* kSection = "settings";
constexpr const char* kActiveEntry = "Mrk_Active";
constexpr const char* kColoursEntry = "Markers";
constexpr const char* kTextEntry = "Marker Text";
constexpr char kSeparator = '|';

// Length of the UTF-8 sequence that starts with lead, or 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

const uint32_t CMarkerSet::kDefaultColours[kKeys] = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x9F9F9F, 0x3264C8, 0xC86432, 0x64C832, 0x6432C8, 0xC83264,
};

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    size_t end = 0;
    while (end < text.size()) {
        size_t len = SequenceLength(static_cast<unsigned char>(text[end]));
        // A broken sequence is taken byte by byte, so the cut never lands inside a valid one.
        for (size_t i = 1; i < len; ++i)
            if (end + i >= text.size() || !IsContinuation(static_cast<unsigned char>(text[end + i]))) len = 1;
        if (end + len > maxBytes) break;
        end += len;
    }
    return text.substr(0, end);
}

CMarkerSet::CMarkerSet() {
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_colour);
    for (int k = 0; k < kKeys; ++k) {
        m_bActive[k] = 1;
        SetText(k + 1, " ");
    }
}

void CMarkerSet::SetText(int key, const std::string& text) {
    if (key < 1 || key > kKeys) return;
    const std::string cut = CutUtf8(text, kTextBytes);
    std::memset(m_szText[key - 1], 0, sizeof m_szText[key - 1]);
    std::memcpy(m_szText[key - 1], cut.data(), cut.size());
}

void CMarkerSet::Load(const ProfileStore& profile) {
    std::string rest = profile.GetProfileString(kSection, kTextEntry);
    const auto active = static_cast<uint16_t>(profile.GetProfileInt(kSection, kActiveEntry, 0xFFFF));
    for (int k = 0; k < kKeys; ++k) {
        std::string text = " ";
        if (!rest.empty()) {
            const size_t bar = rest.find(kSeparator);
            text = bar == std::string::npos ? std::string() : rest.substr(0, bar);
            if (bar != std::string::npos) rest.erase(0, bar + 1);
        }
        SetText(k + 1, text);
        m_bActive[k] = (active >> k) & 1;
    }
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_colour);
    if (auto bytes = profile.GetProfileBinary(kSection, kColoursEntry)) {
        // Only the bytes present replace colours, and never more than the nine the set holds.
        const size_t n = std::min(bytes->size(), sizeof m_colour);
        for (size_t i = 0; i < n; ++i) {
            const size_t shift = 8 * (i % 4);
            uint32_t& c = m_colour[i / 4];
            c = (c & ~(0xFFu << shift)) | (static_cast<uint32_t>((*bytes)[i]) << shift);
        }
    }
}

void CMarkerSet::Save(ProfileStore& profile) const {
    int active = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    for (int k = 0; k < kKeys; ++k) {
        active += (m_bActive[k] != 0 ? 1 : 0) << k;
        text += m_szText[k];
        text += kSeparator;
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(m_colour[k] >> (8 * b)));
    }
    profile.WriteProfileInt(kSection, kActiveEntry, active);
    profile.WriteProfileBinary(kSection, kColoursEntry, bytes);
    profile.WriteProfileString(kSection, kTextEntry, text);
}

}  // namespace gpr
