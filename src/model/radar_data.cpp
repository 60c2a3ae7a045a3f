/*
 * Names, creates, opens and closes the data files of one measurement across eight slots of two
 * channels each. StartRecording closes what is open, picks the first number above the highest on
 * disk for which none of the files to be created exists, names them (per slot letter and channel
 * digit on a slotted unit, otherwise slot 0 channel 0 and slot 0's sensor) and creates the files
 * of the used channels. OpenForViewing names and loads one channel of a stored set, taking each
 * file in the case it exists in. Every decision reads the shared context: parameters for used
 * channels and sensor flags, folder, base name, locks, notifier and GPS state.
 */
#include "model/radar_data.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "model/meas_param.h"
#include "model/text_helpers.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace gpr {

namespace {

using ChannelPair = std::array<CRadarChannelFile, CRadarData::kChannels>;
using ChannelTable = std::array<ChannelPair, CRadarData::kSlots>;

// One slot's two channel records, each with a display store of capacity traces.
ChannelPair MakePair(int capacity) { return ChannelPair{{CRadarChannelFile(capacity), CRadarChannelFile(capacity)}}; }

template <size_t... I>
ChannelTable MakeTable(int capacity, std::index_sequence<I...>) {
    // The index only drives the pack expansion and is discarded, so MakePair runs once per slot:
    // eight pairs for kSlots = 8.
    return ChannelTable{{((void)I, MakePair(capacity))...}};
}

// Something other than a folder already has this name (a link counts, even a dangling one).
bool EntryExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so a link counts even when its target is gone; an empty path
    // never counts.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Bytes go through unsigned char before tolower, since a negative char is outside its domain.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool EndsWithNoCase(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && EqualNoCase(std::string_view(s).substr(s.size() - tail.size()), tail);
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A file of a stored set, whatever case its extension has (sets copied from media that upper-case names):
// the spelling of the picked file's extension first, then lower case, then any case. The lower-case path
// when none exists.
std::string ExistingSetFile(const std::string& folder, const std::string& stem, std::string_view ext,
                            bool preferUpper) {
    const std::string lower = JoinPath(folder, stem + std::string(ext));
    const std::string upper = JoinPath(folder, stem + Upper(ext));
    // With preferUpper and ".rad" this tries "<stem>.RAD" first, then "<stem>.rad".
    if (EntryExists(preferUpper ? upper : lower)) return preferUpper ? upper : lower;
    if (EntryExists(preferUpper ? lower : upper)) return preferUpper ? lower : upper;
    std::string found = lower;
    // A mixed spelling such as ".Rad" is found only by scanning; the stem must match exactly, and
    // the first match in readdir order wins.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return lower;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The length check keeps "<stem>X.rad" from matching stem "<stem>".
        if (name.size() == stem.size() + ext.size() && name.compare(0, stem.size(), stem) == 0 &&
            EndsWithNoCase(name, ext) && EntryExists(JoinPath(folder, name))) {
            found = JoinPath(folder, name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

CRadarData::CRadarData(int displayCapacity) : CRadarData(RadarDataContext{}, displayCapacity) {}

CRadarData::CRadarData(RadarDataContext ctx, int displayCapacity)
    : m_channel(MakeTable(displayCapacity, std::make_index_sequence<kSlots>{})) {
    for (int s = 0; s < kSlots; ++s) {
        // The records keep the address of m_ctx, so a later Attach reaches them by replacing its
        // contents in place; copying is deleted, so that address does not change.
        for (int c = 0; c < kChannels; ++c) m_channel[s][c].Attach(s, c, &m_ctx);
        m_emSensor[s].Attach(&m_ctx);
    }
    Attach(std::move(ctx));
}

CRadarData::~CRadarData() = default;

void CRadarData::Attach(RadarDataContext ctx) {
    m_ctx = std::move(ctx);
    for (auto& slot : m_gps)
        for (auto& gps : slot) gps = m_ctx.makeGpsFile ? m_ctx.makeGpsFile() : nullptr;
}

void CRadarData::Show(uint32_t id) {
    if (Notifier* n = m_ctx.GetNotice()) n->ShowId(id);
}

bool CRadarData::IsSlottedUnit() {
    ScopedLock lock(m_ctx.LockDriver());
    // Asked under the driver lock; with no unit the store uses eight-slot naming.
    return m_ctx.unit ? m_ctx.unit->IsSlottedUnit() : true;
}

bool CRadarData::ChannelUsed(int slot, int channel) const {
    const CMeasParam* p = m_ctx.params ? m_ctx.params->ParamAt(slot, channel) : nullptr;
    // Without a parameter set, or a parameter for this slot and channel, a channel is unused.
    return p && p->m_bEnabled;
}

// Only channel 0's flag switches a slot's sensor.
bool CRadarData::SensorOn(int slot) const {
    const CMeasParam* p = m_ctx.params ? m_ctx.params->ParamAt(slot, 0) : nullptr;
    return p && p->m_bEmSensor;
}

int CRadarData::TraceCount(int slot, int channel) const {
    // Checked before taking the lock, so bad indexes never touch the table.
    if (slot < 0 || slot >= kSlots || channel < 0 || channel >= kChannels) return 0;
    ScopedLock lk(m_ctx.LockTraceData());
    return m_channel[slot][channel].m_nLastTrace;
}

void CRadarData::CloseAll() {
    CloseFiles();
    ResetHeaders();
}

void CRadarData::CloseFiles() {
    for (int s = 0; s < kSlots; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            m_channel[s][c].Close();
            m_markers[s][c].Close(true);
            if (m_gps[s][c]) m_gps[s][c]->Close();
        }
        m_emSensor[s].Clear();
    }
    m_strFileName.clear();
}

void CRadarData::ResetHeaders() {
    for (auto& pair : m_channel)
        for (auto& ch : pair) ch.Reset();
}

void CRadarData::ResetTraceRings() {
    for (auto& pair : m_channel)
        for (auto& ch : pair) ch.m_pRing->Allocate();
}

// The highest number among "<base>_N.rd3" files that are regular files; 0 when the folder cannot
// be opened or holds none.
int64_t CRadarData::HighestNumber(const std::string& folder, const std::string& base) const {
    int64_t highest = 0;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const size_t n = base.size();
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // A stored set copied in upper case holds its number too.
        if (!EndsWithNoCase(name, ".rd3") || name.compare(0, n, base) != 0 || name.size() < n) continue;
        // Only regular files (or links to them) count; a folder named like a measurement is no measurement.
        struct stat st {};
        if (::stat(JoinPath(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The byte right after the base name is not examined; every digit after it is read.
        int64_t k = 0;
        bool tooLarge = false;
        // For base "Profile" (n = 7) and "Profile_0012.rd3", reading starts at index 8, takes
        // "0012" and stops at '.', giving 12; "Profile.rd3" reads no digit and gives 0.
        for (size_t i = n + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
            k = k * 10 + (name[i] - '0');
            // Stops before k can overflow; such a file is left out of the search.
            if (k > kMaxFileNumber) {
                tooLarge = true;
                break;
            }
        }
        if (!tooLarge && k > highest) highest = k;
    }
    ::closedir(dir);
    return highest;
}

void CRadarData::MakeNextFileName() {
    const std::string base = m_ctx.BaseName();
    const int64_t next = HighestNumber(m_ctx.DataFolder(), base) + 1;
    // Four digits at least: highest 12 gives "_0013", highest 9999 gives "_10000".
    m_strFileName = base + CFormat("_%04lld", static_cast<long long>(next));
}

void CRadarData::NameChannel(const std::string& folder, const std::string& name, int slot, int channel) {
    CRadarChannelFile& ch = m_channel[slot][channel];
    ch.m_strRd3Path = JoinPath(folder, name + ".rd3");
    ch.m_strRd3Name = name + ".rd3";
    ch.m_strRadPath = JoinPath(folder, name + ".rad");
    m_markers[slot][channel].m_strPath = JoinPath(folder, name + ".mrk");
    // The GPS object derives its own name from the ".rd3" path, so it must follow the path
    // assignments above.
    if (m_gps[slot][channel]) m_gps[slot][channel]->SetFileName(ch.m_strRd3Path);
}

void CRadarData::BuildOneSlotNames(const std::string& name, int slot, int channel) {
    NameChannel(m_ctx.DataFolder(), name, slot, channel);
}

void CRadarData::BuildEightSlotNames(const std::string& name) {
    const std::string folder = m_ctx.DataFolder();
    for (int s = 0; s < kSlots; ++s) {
        const std::string slotName = name + "_" + GetSlotLetter(s);
        m_emSensor[s].m_strPath = JoinPath(folder, slotName + ".em");
        // Channel 0 gets digit '1' and channel 1 digit '2', after the slot letter:
        // "<name>_<letter>1".
        for (int c = 0; c < kChannels; ++c) NameChannel(folder, slotName + static_cast<char>('1' + c), s, c);
    }
}

void CRadarData::NameSlotZeroSensor(const std::string& name) {
    m_emSensor[0].m_strPath = JoinPath(m_ctx.DataFolder(), name + ".em");
}

void CRadarData::BuildFileNames(const std::string& name, bool oneSlot) {
    // Names keep their dots ("site.2"); only the extension of a picked ".rd3" file goes.
    std::string n = name;
    // "site.2.RD3" becomes "site.2"; the test ignores case.
    if (EndsWithNoCase(n, ".rd3")) n.resize(n.size() - 4);
    if (!oneSlot) {
        BuildEightSlotNames(n);
        return;
    }
    const auto [slot, channel] = CurrentChannel();
    BuildOneSlotNames(n, slot, channel);
}

std::pair<int, int> CRadarData::CurrentChannel() const {
    // Out-of-range values read as slot 0 channel 0 (CurSlot/CurChannel).
    if (!m_ctx.params) return {0, 0};
    return {m_ctx.params->CurSlot(), m_ctx.params->CurChannel()};
}

bool CRadarData::AnyTargetExists(bool slotted) const {
    const int slots = slotted ? kSlots : 1;
    for (int s = 0; s < slots; ++s) {
        bool slotUsed = false;
        for (int c = 0; c < (slotted ? kChannels : 1); ++c) {
            // Only the files CreateRecordFiles would make are checked: used channels, GPS only
            // while the port is open, and a sensor file only for a used slot with its sensor on.
            if (!ChannelUsed(s, c)) continue;
            slotUsed = true;
            const CRadarChannelFile& ch = m_channel[s][c];
            if (EntryExists(ch.m_strRd3Path) || EntryExists(ch.m_strRadPath) ||
                EntryExists(m_markers[s][c].m_strPath))
                return true;
            if (m_ctx.GpsPortOpen() && m_gps[s][c] && EntryExists(m_gps[s][c]->Path())) return true;
        }
        if (slotUsed && SensorOn(s) && EntryExists(m_emSensor[s].m_strPath)) return true;
    }
    return false;
}

int CRadarData::StartRecording() {
    // Records still open from an earlier measurement are closed first: nothing leaks into the new one but
    // the operator's texts, which were typed for it.
    CloseFiles();
    m_nStartError = 0;
    for (auto& pair : m_channel)
        for (auto& ch : pair) ch.ResetKeepingTexts();
    const std::string base = m_ctx.BaseName();
    // A slash in the base name would put the set in another folder than the one searched for
    // numbers, so the start is refused with 5; m_nStartError stays 0.
    if (base.find('/') != std::string::npos) {
        Show(IDS_DATA_CONTAINER_ERROR);
        return 5;
    }
    const bool slotted = IsSlottedUnit();
    // Fails only when every number up to kMaxFileNumber is taken.
    if (!PickFreeFileName(base, slotted)) {
        Show(IDS_DATA_CONTAINER_ERROR);
        return 5;
    }
    return CreateRecordFiles(slotted);
}

void CRadarData::NameRecordFiles(bool slotted) {
    if (slotted) {
        BuildEightSlotNames(m_strFileName);
        return;
    }
    // One-slot naming always uses slot 0 channel 0, whatever channel is current.
    BuildOneSlotNames(m_strFileName, 0, 0);
    NameSlotZeroSensor(m_strFileName);
}

bool CRadarData::PickFreeFileName(const std::string& base, bool slotted) {
    // A number is taken only when none of the files the start creates exists yet.
    for (int64_t number = HighestNumber(m_ctx.DataFolder(), base) + 1; number <= kMaxFileNumber; ++number) {
        m_strFileName = base + CFormat("_%04lld", static_cast<long long>(number));
        NameRecordFiles(slotted);
        if (!AnyTargetExists(slotted)) return true;
    }
    return false;
}

std::string CRadarData::FileFailureText(uint32_t id, const std::string& path, int error) {
    return LoadStringText(id) + "\n" + path + ": " + std::strerror(error);
}

int CRadarData::CreateChannelFiles(int slot, int channel) {
    CRadarChannelFile& ch = m_channel[slot][channel];
    const int r = ch.Create();
    if (r != 0) {
        // errno is read right after Create, before the notifier or string loading can change it.
        const int error = errno;
        m_nStartError = error;
        if (Notifier* n = m_ctx.GetNotice())
            n->ShowIdText(IDS_DATA_CONTAINER_ERROR, FileFailureText(IDS_DATA_CONTAINER_ERROR, ch.m_strRd3Path, error));
        return r;
    }
    m_markers[slot][channel].Create();
    if (m_ctx.GpsPortOpen()) {
        // A GPS file that cannot be opened, or a missing GPS object while the port is open, is
        // only shown; recording goes on.
        if (!m_gps[slot][channel] || m_gps[slot][channel]->Open(0) == 0) Show(IDS_GPS_CONTAINER_ERROR);
    }
    return 0;
}

int CRadarData::CreateRecordFiles(bool slotted) {
    const int slots = slotted ? kSlots : 1;
    const int channels = slotted ? kChannels : 1;
    for (int s = 0; s < slots; ++s) {
        bool slotUsed = false;
        for (int c = 0; c < channels; ++c) {
            if (!ChannelUsed(s, c)) continue;
            slotUsed = true;
            // The first failing channel stops the loop; channels after it get no files, and files
            // already created stay.
            if (const int r = CreateChannelFiles(s, c); r != 0) return r;
        }
        // The sensor file is created only once all of the slot's used channels have their files.
        if (slotUsed && SensorOn(s)) m_emSensor[s].Create();
    }
    return 0;
}

std::vector<std::string> CRadarData::SyncSampleFiles() {
    std::vector<std::string> failed;
    for (auto& slot : m_channel)
        for (auto& ch : slot)
            if (ch.IsRecording())
                if (const int err = ch.m_file.Sync(); err != 0)
                    failed.push_back(ch.m_strRd3Path + ": " + std::strerror(err));
    return failed;
}

int CRadarData::WriteRadHeaders() {
    int first = 0;
    m_strHeaderFailure.clear();
    const bool slotted = IsSlottedUnit();
    const int slots = slotted ? kSlots : 1;
    const int channels = slotted ? kChannels : 1;
    for (int s = 0; s < slots; ++s)
        for (int c = 0; c < channels; ++c) {
            if (!ChannelUsed(s, c)) continue;
            // One header that cannot be written does not keep the others from their counts.
            CRadarChannelFile& ch = m_channel[s][c];
            // Every used channel is written even after a failure; only the first failure's code
            // and message are kept.
            const int r = ch.Write(s, c);
            if (r != 0 && first == 0) {
                first = r;
                m_strHeaderFailure = FileFailureText(IDS_HEADER_WRITE_ERROR, ch.m_strRadPath, ch.m_nWriteError);
            }
        }
    return first;
}

int CRadarData::OpenForViewing(const std::string& name) {
    std::string n = name;
    std::string pickedExt;  // the picked file's own spelling of ".rd3", if it was given
    if (EndsWithNoCase(n, ".rd3")) {
        // Keeps the picked spelling, e.g. ".RD3".
        pickedExt = n.substr(n.size() - 4);
        n.resize(n.size() - 4);
    }
    BuildFileNames(n, true);
    const auto [slot, channel] = CurrentChannel();

    // An existing set: each of its files is taken in the case it exists in; new files stay lower case.
    const std::string folder = m_ctx.DataFolder();
    // ".RD3" makes the other files prefer upper case; ".rd3" or ".Rd3" does not.
    const bool preferUpper = !pickedExt.empty() && pickedExt == Upper(pickedExt);
    CRadarChannelFile& ch = m_channel[slot][channel];
    // A picked file is used as given; a bare name searches for its ".rd3" in any case.
    ch.m_strRd3Path = pickedExt.empty() ? ExistingSetFile(folder, n, ".rd3", false) : JoinPath(folder, n + pickedExt);
    // The last n + 4 characters: the name with its extension in the spelling actually used.
    ch.m_strRd3Name = ch.m_strRd3Path.substr(ch.m_strRd3Path.size() - n.size() - 4);
    ch.m_strRadPath = ExistingSetFile(folder, n, ".rad", preferUpper);
    m_markers[slot][channel].m_strPath = ExistingSetFile(folder, n, ".mrk", preferUpper);

    // "Profile_0007_B2" keeps its sensor values in "Profile_0007_B.em"; other names in "<name>.em".
    std::string em = n;
    const size_t len = n.size();
    // Only slot letters A to H and digits 1 or 2 match, as in eight-slot naming; "Site_Z1" keeps
    // its whole name.
    if (len >= 3 && n[len - 3] == '_' && n[len - 2] >= 'A' && n[len - 2] <= 'H' &&
        (n[len - 1] == '1' || n[len - 1] == '2'))
        em.pop_back();
    m_emSensor[slot].m_strPath = ExistingSetFile(folder, em, ".em", preferUpper);

    // Load results are not checked; the method returns 0 whatever they give.
    m_channel[slot][channel].OpenRead();
    m_markers[slot][channel].Load();
    m_emSensor[slot].Load();
    return 0;
}

}  // namespace gpr
