// Random and mutated input into the library, bounded in count: files into Load, records and samples into
// Apply between guard pages, and random sequences of the twelve calls. Never a crash, a hang or a write
// outside the arrays; a file either loads whole or leaves the list alone.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>

#include "filters_fixture.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using namespace gpr::test;

// count samples that end exactly at an inaccessible page, so a read or write past the end faults.
class GuardedArray {
public:
    // Maps the data pages plus one guard page on each side; for example, 5000 bytes on 4096-byte
    // pages take two data pages and four pages in all.
    explicit GuardedArray(size_t count) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = count * sizeof(int16_t);
        m_pages = (bytes + page - 1) / page + 2;
        m_page = page;
        m_base = static_cast<char*>(mmap(nullptr, m_pages * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // Both outer pages lose all access, so touching them faults.
        mprotect(m_base, page, PROT_NONE);
        mprotect(m_base + (m_pages - 1) * page, page, PROT_NONE);
        // The array is placed at the very end of the last data page, so the first byte past its
        // end is the first byte of the rear guard.
        m_data = reinterpret_cast<int16_t*>(m_base + (m_pages - 1) * page - bytes);
    }
    ~GuardedArray() { munmap(m_base, m_pages * m_page); }
    int16_t* data() { return m_data; }

private:
    char* m_base = nullptr;
    size_t m_pages = 0, m_page = 0;
    int16_t* m_data = nullptr;
};

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Three thousand mutations of one valid list file: a failed load must leave the list as it was,
// and a successful one must survive a save and a reload unchanged.
TEST(FilterFuzz, MutatedFilesLoadWholeOrNotAtAll) {
    TempDir dir;
    const std::string seed = ListText({"FILTER:DC removal", "ENABLED:1", "FILTER:AGC", "ENABLED:0", "Window:64",
                                       "Target:5000.5", "Max gain:20", "FILTER:Time gain", "Type:1", "Rate:0.125",
                                       "Max gain:12", "Start sample:30", "FILTER:Background removal"});
    const std::string alphabet = "FILTER:ENABLEDWindowTargetMax gainTypeRateStart sample0123456789.-+eE \r\n\t:\x00\xff";
    std::mt19937 rng(42);
    FilterListHandle list = FilterListCreate();
    FilterListHandle again = FilterListCreate();
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        // Each round makes one to six random edits: overwrite a character, delete a few, insert
        // repeated characters, or copy a piece of the text to another place.
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
            case 1: text.erase(at, 1 + rng() % 8); break;
            case 2: text.insert(at, std::string(1 + rng() % 4, alphabet[rng() % alphabet.size()])); break;
            default: text.insert(at, text.substr(rng() % text.size(), rng() % 40)); break;
            }
        }
        // Every tenth round replaces the text with up to 199 random bytes instead.
        if (round % 10 == 0) {
            text.clear();
            for (int i = rng() % 200; i > 0; --i) text += static_cast<char>(rng());
        }
        const std::string path = dir.File("f");
        WriteFile(path, text);
        // The description taken before the load is the reference for the all-or-nothing check.
        const auto before = Describe(list);
        if (FilterListLoad(list, path.c_str()) == 0) {
            ASSERT_EQ(Describe(list), before) << round;
            continue;
        }
        ++loaded;
        // A second list reloads the saved file, so the comparison covers both writing and reading.
        ASSERT_EQ(FilterListSave(list, dir.File("saved").c_str()), 1);
        ASSERT_EQ(FilterListLoad(again, dir.File("saved").c_str()), 1) << round;
        ASSERT_EQ(Describe(again), Describe(list)) << round;
    }
    EXPECT_GT(loaded, 0);  // the mutations also make valid files, whose round trip is checked
    FilterListDestroy(list);
    FilterListDestroy(again);
}

// Builds random but well-formed lists, including out-of-range windows, targets and start samples,
// and applies each one to random records and samples held in guarded arrays.
TEST(FilterFuzz, RandomRecordsStayInsideTheArraysAndRepeatExactly) {
    TempDir dir;
    std::mt19937 rng(7);
    const char* kinds[] = {"DC removal", "Background removal", "AGC", "Time gain"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> lines;
        for (int f = rng() % 6; f > 0; --f) {
            const std::string kind = kinds[rng() % 4];
            lines.push_back("FILTER:" + kind);
            lines.push_back(std::string("ENABLED:") + (rng() % 4 ? "1" : "0"));
            if (kind == "AGC") {
                // Window runs from -10 to 2989, target from 0 to 39999 and max gain from 0 to
                // 1199.
                lines.push_back("Window:" + std::to_string(static_cast<int>(rng() % 3000) - 10));
                lines.push_back("Target:" + std::to_string(static_cast<int>(rng() % 40000)));
                lines.push_back("Max gain:" + std::to_string(rng() % 1200));
            } else if (kind == "Time gain") {
                lines.push_back("Type:" + std::to_string(rng() % 3));
                lines.push_back("Rate:" + std::to_string((rng() % 2000) / 100.0));
                lines.push_back("Start sample:" + std::to_string(rng() % 2100));
            }
        }
        WriteFile(dir.File("f"), ListText(lines));
        FilterListHandle list = FilterListCreate();
        ASSERT_EQ(FilterListLoad(list, dir.File("f").c_str()), 1) << round;

        // Stride runs from 1 to 2100 and there are 1 to 40 traces; the header sample count, from
        // -200 to 2399, may exceed the stride, and one record in five gets a frequency of -1.
        const int stride = 1 + static_cast<int>(rng() % 2100), count = 1 + static_cast<int>(rng() % 40);
        MeasureInfo info = LoadedInfo(stride, count, static_cast<int>(rng() % 2600) - 200,
                                      (rng() % 5) ? (rng() % 10000) / 3.0 : -1.0);
        // One record in eight has its loaded mark overwritten with a random value.
        if (rng() % 8 == 0) info.loadedMark = static_cast<uint32_t>(rng());
        const size_t n = static_cast<size_t>(stride) * count;
        GuardedArray src(n), dst(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t r = rng();
            // One sample in sixteen is at a full-scale extreme, chosen by the random word's low
            // bit, and one in sixteen is zero, so gains and sums meet their limits.
            src.data()[i] = static_cast<int16_t>(r % 16 == 0 ? (r & 1 ? 32767 : -32768) : r % 16 == 1 ? 0 : r);
        }
        ASSERT_EQ(FilterListApply(list, src.data(), dst.data(), info), 1);
        const std::vector<int16_t> first(dst.data(), dst.data() + n);
        // The destination is filled with 0x33 bytes before the second run, so the output must not
        // depend on what the destination held and must repeat bit for bit.
        std::memset(dst.data(), 0x33, n * sizeof(int16_t));
        ASSERT_EQ(FilterListApply(list, src.data(), dst.data(), info), 1);
        ASSERT_EQ(0, std::memcmp(first.data(), dst.data(), n * sizeof(int16_t))) << round;
        FilterListDestroy(list);
    }
}

// Twenty thousand random calls over pools that always hold a null handle and a null record, with
// at most seven lists and five records besides them, and indexes from -2 to 5.
TEST(FilterFuzz, RandomCallSequencesNeverFollowABadHandleOrIndex) {
    TempDir dir;
    WriteFile(dir.File("f"), ListText({"FILTER:DC removal", "FILTER:AGC", "FILTER:Time gain", "FILTER:AGC"}));
    // A measurement file giving 64 samples per trace and a frequency, read by the MeasureInfoLoad
    // calls.
    WriteFile(dir.File("rad"), "SAMPLES:64\r\nFREQUENCY:1000\r\n");
    std::mt19937 rng(99);
    std::vector<FilterListHandle> lists = {nullptr};
    std::vector<FilterInfo*> infos = {nullptr};
    std::vector<int16_t> src(64 * 4, 100), dst(src.size());
    MeasureInfo info{};
    for (int step = 0; step < 20000; ++step) {
        FilterListHandle h = lists[rng() % lists.size()];
        FilterInfo* rec = infos[rng() % infos.size()];
        const int index = static_cast<int>(rng() % 8) - 2;
        switch (rng() % 12) {
        case 0:
            if (lists.size() < 8) lists.push_back(FilterListCreate());
            break;
        case 1:
            if (h) {
                FilterListDestroy(h);
                // A destroyed handle leaves the pool, so later steps never pick it.
                std::erase(lists, h);
            }
            break;
        case 2: FilterListLoad(h, dir.File(rng() % 2 ? "f" : "none").c_str()); break;
        case 3: FilterListSave(h, dir.File("out").c_str()); break;
        // The size must never be negative, even for the null handle.
        case 4: ASSERT_GE(FilterListGetSize(h), 0); break;
        case 5:
            // A filter reported as found must carry a name.
            if (FilterListGetFilter(h, rec, index)) {
                ASSERT_NE(rec->name, nullptr);
            }
            break;
        case 6: FilterListRemoveFilter(h, index); break;
        case 7:
#ifdef GPR_HAVE_FILTER_EDITOR
            // No application object here: the editor shows nothing and changes nothing.
            ASSERT_EQ(FilterListEdit(h, nullptr, src.data(), info), 0);
#endif
            break;
        case 8:
            // Trace counts from -1 to 4, with 64 samples each, against arrays sized for four
            // traces.
            info.traceCount = static_cast<int>(rng() % 6) - 1;
            info.samplesPerTrace = 64;
            FilterListApply(h, src.data(), dst.data(), info);
            break;
        case 9:
            if (infos.size() < 6) infos.push_back(FilterInfoCreate());
            break;
        case 10:
            if (rec) {
                FilterInfoDestroy(rec);
                std::erase(infos, rec);
            }
            break;
        // Loads the measurement file into info, or into a null record one time in two.
        default: MeasureInfoLoad(rng() % 2 ? &info : nullptr, dir.File("rad").c_str()); break;
        }
    }
    for (FilterListHandle h : lists) FilterListDestroy(h);
    for (FilterInfo* r : infos) FilterInfoDestroy(r);
}

}  // namespace
}  // namespace gpr
