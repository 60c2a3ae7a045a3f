#pragma once
// Where the program keeps its files on Linux (XDG base directories).
#include <memory>
#include <optional>
#include <string>

namespace gpr {

// $XDG_CONFIG_HOME/Drovanik (default ~/.config/Drovanik), created when missing. No trailing "/".
std::string AppDataFolder();
// $XDG_STATE_HOME/Drovanik/log (default ~/.local/state/Drovanik/log). Not created here.
std::string LogFolder();
// $XDG_CONFIG_HOME/Quenra Brantiq: the folder of the profile (registry stand-in).
std::string ProfileFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents, else $HOME.
std::string DocumentsFolder();
// $XDG_RUNTIME_DIR, else /tmp.
std::string RuntimeFolder();
// Folder of the running executable, no trailing "/".
std::string ExecutableFolder();

std::string HomeFolder();
std::string ConfigHome();
std::string StateHome();

// Creates every missing folder of path (like mkdir -p). True when the folder exists afterwards.
bool CreateFolders(const std::string& path);
// Joins a folder and a name with exactly one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

// A folder held by a descriptor: the paths it gives name files in the folder it was when it was opened,
// wherever it has been renamed or moved to since (they go through /proc/self/fd). A folder removed since
// takes no new files.
class HeldFolder {
public:
    // nullptr when the folder cannot be opened (or the system has no /proc to follow it through).
    static std::shared_ptr<const HeldFolder> Open(const std::string& folder);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    // The path of name (no "/" in it) in the held folder.
    std::string PathOf(const std::string& name) const;
    // Where the folder is now (no "/" at the end), or nothing when it was removed or cannot be told.
    std::optional<std::string> CurrentPath() const;

private:
    explicit HeldFolder(int fd) : m_fd(fd) {}
    int m_fd;
};

}  // namespace gpr
