#pragma once
// Golden dumps: text files in the source tree that hold what a replay must produce. GPR_REWRITE_GOLDENS=1
// writes them from the replay instead of comparing; review the diff before committing it.
#include <string>

namespace gpr::test {

// GPR_REWRITE_GOLDENS is set to 1.
bool RewritingGoldens();

// Compares `actual` with the golden file (or writes it when rewriting). Empty when they match; otherwise
// the first differing line of each, numbered, or why the file could not be read or written.
std::string CompareWithGolden(const std::string& goldenPath, const std::string& actual);

}  // namespace gpr::test
