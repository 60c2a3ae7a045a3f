#pragma once
// What both ends of the remote-control socket check before they trust it, and a connect that never hangs.
// The program and tools/remote share this file: it includes nothing of the project and links nothing.
#include <string>

#include <sys/types.h>
#include <sys/un.h>

namespace gpr {

// Fills addr with path; false when the path is empty or too long for a socket address.
bool FillSocketAddress(const std::string& path, sockaddr_un& addr);
// The folder of a socket path ("/" for a path without one).
std::string SocketFolderOf(const std::string& path);
// The folder is a real folder (not a symlink) of our effective user with mode exactly 0700.
bool IsPrivateFolder(const std::string& folder);
// The user id of the peer of a connected socket; false when the system does not say.
bool PeerUid(int fd, uid_t& uid);

enum class ConnectResult {
    Connected,
    NoServer,  // nothing listens on the path (no file, or a socket nobody accepts on)
    Busy,      // something listens but did not take the connection in time (a full backlog)
    Failed,    // any other error
};
// Connects fd (a socket made non-blocking) within timeoutMs; errno tells the reason of a failure.
ConnectResult ConnectWithin(int fd, const sockaddr_un& addr, int timeoutMs);

}  // namespace gpr
