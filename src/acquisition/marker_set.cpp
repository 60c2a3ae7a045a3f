/*
 * Keeps the nine marker definitions and moves them to and from the profile. The constructor sets
 * the defaults. Load reads a '|'-separated text string, a bitmask of active keys and a colour blob
 * laid over the default colours. Save writes the same three entries in the same form.
 */
#include "acquisition/marker_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/display_settings.h"
#include "model/text_helpers.h"
#include "platform/profile_store.h"

namespace gpr {

namespace {
constexpr const char* kSection = "settings";
constexpr const char* kActiveEntry = "Mrk_Active";
constexpr const char* kColoursEntry = "Markers";
constexpr const char* kTextEntry = "Marker Text";
constexpr char kSeparator = '|';
}  // namespace

const uint32_t CMarkerSet::kDefaultColours[kKeys] = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x9F9F9F, 0x3264C8, 0xC86432, 0x64C832, 0x6432C8, 0xC83264,
};

CMarkerSet::CMarkerSet() {
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_colour);
    for (int k = 0; k < kKeys; ++k) {
        m_bActive[k] = 1;
        SetText(k + 1, " ");
    }
}

// Keys outside 1..9 are ignored. Zeroing the whole buffer first terminates a text that was cut to
// kTextBytes.
void CMarkerSet::SetText(int key, const std::string& text) {
    if (key < 1 || key > kKeys) return;
    const std::string_view cut = CutUtf8(text, kTextBytes);
    std::memset(m_szText[key - 1], 0, sizeof m_szText[key - 1]);
    std::memcpy(m_szText[key - 1], cut.data(), cut.size());
}

void CMarkerSet::Load(const ProfileStore& profile) {
    std::string rest = profile.GetProfileString(kSection, kTextEntry);
    const auto active = static_cast<uint16_t>(profile.GetProfileInt(kSection, kActiveEntry, 0xFFFF));
    for (int k = 0; k < kKeys; ++k) {
        std::string text = " ";
        // A piece counts only when a '|' follows it. For example, "A|B|" gives key 1 "A" and key 2
        // "B"; the string is then used up and keys 3 to 9 get " ".
        if (!rest.empty()) {
            const size_t bar = rest.find(kSeparator);
            text = bar == std::string::npos ? std::string() : rest.substr(0, bar);
            if (bar != std::string::npos) rest.erase(0, bar + 1);
        }
        SetText(k + 1, text);
        // Bit k stands for key k + 1. The default 0xFFFF, used when the entry is absent, makes all
        // nine keys active.
        m_bActive[k] = (active >> k) & 1;
    }
    // Reset before the overlay, so colours from an earlier Load do not survive into this one.
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_colour);
    if (auto bytes = profile.GetProfileBinary(kSection, kColoursEntry)) {
        // Only the bytes present replace colours, and never more than the nine the set holds.
        OverlayColourBytes(m_colour, kKeys, bytes->data(), bytes->size());
    }
}

void CMarkerSet::Save(ProfileStore& profile) const {
    // Entry k is 1 << k, the same bit that Load reads back for key k + 1.
    static constexpr unsigned kBits[kKeys] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    unsigned active = 0;
    std::string text;
    for (int k = 0; k < kKeys; ++k) {
        if (m_bActive[k] != 0) active |= kBits[k];
        text += m_szText[k];
        // Every text is followed by a '|', including the last one, which is the form Load splits
        // on.
        text += kSeparator;
    }
    const std::vector<uint8_t> bytes = ColourBytes(m_colour, kKeys);
    profile.WriteProfileInt(kSection, kActiveEntry, static_cast<int>(active));
    profile.WriteProfileBinary(kSection, kColoursEntry, bytes);
    profile.WriteProfileString(kSection, kTextEntry, text);
}

}  // namespace gpr
