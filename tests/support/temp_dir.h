#pragma once
// A temporary folder for one test, removed with its contents afterwards.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace gpr::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "gprtest-XXXXXX").string();
        char* p = mkdtemp(tmpl.data());
        m_path = p ? p : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets an environment variable for the scope of a test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

std::string ReadFileBytes(const std::string& path);

// Runs fn in a child process that, when started as root, drops to the unprivileged user 65534 first, so that
// folder permissions apply (CI runs as root). Returns fn's result, or -1 when the child failed otherwise.
int RunUnprivileged(const std::function<int()>& fn);

}  // namespace gpr::test
