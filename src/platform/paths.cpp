/*
 * Works out the program's folders on Linux from the XDG variables, falling back to paths under the
 * home folder, and joins file paths. AppDataFolder is the one folder getter here that creates its
 * folder. HeldFolder keeps an O_PATH descriptor and names files through /proc/self/fd, so its
 * paths follow the folder when it is renamed.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <climits>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/config_file.h"

namespace gpr {

namespace fs = std::filesystem;

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so HOME="" falls back to the password entry.
    return (v && *v) ? std::string(v) : std::string();
}
}  // namespace

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string ConfigHome() {
    std::string v = Env("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory spec requires: "cfg" gives
    // $HOME/.config.
    return (!v.empty() && v[0] == '/') ? v : HomeFolder() + "/.config";
}

std::string StateHome() {
    std::string v = Env("XDG_STATE_HOME");
    return (!v.empty() && v[0] == '/') ? v : HomeFolder() + "/.local/state";
}

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the folder existing afterwards: an existing folder gives true, a path naming a
    // file gives false.
    return fs::is_directory(path, ec);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    size_t start = 0;
    while (start < name.size() && name[start] == '/') ++start;
    // For example, ("/a//", "/b") gives "/a/b", and ("/", "b") gives "/b" rather than "//b".
    if (f == "/") return "/" + name.substr(start);
    return f + "/" + name.substr(start);
}

std::string AppDataFolder() {
    std::string dir = ConfigHome() + "/Drovanik";
    CreateFolders(dir);
    return dir;
}

std::string LogFolder() { return StateHome() + "/Drovanik/log"; }

std::string ProfileFolder() { return ConfigHome() + "/Quenra Brantiq"; }

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
    // A few lines; anything far larger is not this file.
    const ConfigFileText file = ReadConfigFile(ConfigHome() + "/user-dirs.dirs", 64u << 10);
    std::istringstream in(file.text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only $HOME is replaced: "$HOME/Docs" with home /u becomes "/u/Docs". Other variables
        // stay and fail the absolute-path check below.
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        std::error_code ec;
        // "$HOME/" itself is skipped so that ~/Documents is tried next.
        if (!v.empty() && v[0] == '/' && v != home + "/" && fs::is_directory(v, ec)) return v;
    }
    std::error_code ec;
    if (fs::is_directory(home + "/Documents", ec)) return home + "/Documents";
    return home;
}

std::string RuntimeFolder() {
    std::string v = Env("XDG_RUNTIME_DIR");
    return v.empty() ? std::string("/tmp") : v;
}

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

}  // namespace gpr

namespace gpr {

std::shared_ptr<const HeldFolder> HeldFolder::Open(const std::string& folder) {
    // Without /proc the paths could not be followed: callers then use the folder's name.
    if (::access("/proc/self/fd", X_OK) != 0) return nullptr;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The object owns fd and closes it in its destructor; the private constructor leaves Open as
    // the only way to make one.
    return std::shared_ptr<const HeldFolder>(new HeldFolder(fd));
}

HeldFolder::~HeldFolder() { ::close(m_fd); }

std::string HeldFolder::PathOf(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(m_fd) + "/" + name;
}

std::optional<std::string> HeldFolder::CurrentPath() const {
    struct stat st {};
    // A removed folder has no links left (and its link in /proc says so only in words).
    if (::fstat(m_fd, &st) != 0 || st.st_nlink == 0) return std::nullopt;
    char buf[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf);
    // A result that fills the buffer may be cut short, and one not starting with "/" is not a
    // plain path, so both give nothing.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf || buf[0] != '/') return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace gpr
