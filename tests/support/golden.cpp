/*
 * Compares a replay's text with a golden file, or overwrites the file with that text when
 * GPR_REWRITE_GOLDENS is exactly "1". The result is empty on success and otherwise a readable
 * message naming the first differing line.
 */
#include "golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace gpr::test {

bool RewritingGoldens() {
    const char* flag = std::getenv("GPR_REWRITE_GOLDENS");
    return flag && std::string(flag) == "1";
}

namespace {
// Returns the line that starts at begin, without its newline; a last line without a newline runs
// to the end of text.
std::string LineAt(const std::string& text, size_t begin) {
    const size_t end = text.find('\n', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
}  // namespace

std::string CompareWithGolden(const std::string& goldenPath, const std::string& actual) {
    if (RewritingGoldens()) {
        std::ofstream out(goldenPath, std::ios::binary | std::ios::trunc);
        out << actual;
        out.close();
        return out ? std::string() : "cannot write " + goldenPath;
    }
    // The probe tells a missing file apart from a differing one before ReadFileBytes reads it.
    std::ifstream probe(goldenPath);
    if (!probe) return "no golden " + goldenPath + " (run once with GPR_REWRITE_GOLDENS=1 to make it)";
    const std::string expected = ReadFileBytes(goldenPath);
    if (expected == actual) return {};

    // Report the first line that differs, with its number, so that a failure reads without a diff tool.
    size_t line = 1, begin = 0;
    while (begin < expected.size() && begin < actual.size()) {
        const std::string e = LineAt(expected, begin), a = LineAt(actual, begin);
        if (e != a) break;
        begin += e.size() + 1;
        ++line;
    }
    std::ostringstream why;
    // When one text ends first, its side reads as end of file or end of output.
    why << goldenPath << " differs at line " << line << "\n  golden: "
        << (begin < expected.size() ? LineAt(expected, begin) : "(end of file)")
        << "\n  replay: " << (begin < actual.size() ? LineAt(actual, begin) : "(end of output)");
    return why.str();
}

}  // namespace gpr::test
