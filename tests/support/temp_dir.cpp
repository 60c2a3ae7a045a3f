#include "temp_dir.h"

#include <fstream>
#include <sstream>

namespace gpr::test {
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace gpr::test
