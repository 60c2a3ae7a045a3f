#pragma once
// The nine marker definitions: per key a colour, whether the key sets markers and a short text. Kept in
// section "settings" of the user's profile; the marker keys and the view read it.
#include <cstdint>
#include <string>

namespace gpr {

class ProfileStore;

class CMarkerSet {
public:
    static constexpr int kKeys = 9;
    // Bytes of a text without its terminator; a longer text is cut at a character boundary.
    static constexpr size_t kTextBytes = 10;
    static const uint32_t kDefaultColours[kKeys];  // 0x00BBGGRR

    // All keys active, default colours, every text " " (what an empty profile gives).
    CMarkerSet();

    // Fills the set from the profile; absent values give the defaults above.
    void Load(const ProfileStore& profile);
    // Writes "Mrk_Active", then "Markers", then "Marker Text".
    void Save(ProfileStore& profile) const;

    bool IsActive(int key) const { return key >= 1 && key <= kKeys && m_bActive[key - 1] != 0; }
    std::string Text(int key) const { return key >= 1 && key <= kKeys ? m_szText[key - 1] : std::string(); }
    void SetText(int key, const std::string& text);

    uint32_t m_colour[kKeys];
    int32_t m_bActive[kKeys];
    char m_szText[kKeys][kTextBytes + 1];
};

}  // namespace gpr
