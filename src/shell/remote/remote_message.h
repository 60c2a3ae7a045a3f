#pragma once
// The remote-control message: one packet of 176 bytes in either direction. A 16-byte identifier marks it
// as ours, then a 32-byte command and a 128-byte argument, each text filled up with zero bytes (a text of
// exactly its field's length has no terminator). Shared by the program and tools/remote; no Qt, no
// other project code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gpr::remote {

inline constexpr size_t kIdentifierSize = 16;
inline constexpr size_t kCommandSize = 32;
inline constexpr size_t kArgumentSize = 128;
inline constexpr size_t kPayloadSize = kIdentifierSize + kCommandSize + kArgumentSize;  // 176
inline constexpr size_t kCommandOffset = kIdentifierSize;
inline constexpr size_t kArgumentOffset = kCommandOffset + kCommandSize;

// "DrovanikRemote01" in ASCII; docs/remote-control.md lists the bytes.
inline constexpr std::array<uint8_t, kIdentifierSize> kIdentifier = {
    'D', 'r', 'o', 'v', 'a', 'n', 'i', 'k', 'R', 'e', 'm', 'o', 't', 'e', '0', '1'};

using Payload = std::array<uint8_t, kPayloadSize>;

class RemoteMessage {
public:
    // The identifier and empty fields.
    RemoteMessage();
    // A received packet: nothing unless it is exactly 176 bytes and carries the identifier in all 16 bytes.
    static std::optional<RemoteMessage> FromPacket(const uint8_t* data, size_t size);

    // The field's bytes up to the first zero byte, at most the field's length.
    std::string GetCommand() const;
    std::string GetArgument() const;
    // Fill the field with zero bytes, then copy the text; a longer text is cut at the last whole UTF-8
    // character that fits. False when it had to be cut.
    bool SetCommand(std::string_view text);
    bool SetArgument(std::string_view text);

    const Payload& Bytes() const { return m_payload; }

private:
    Payload m_payload{};
};

// The longest start of text that fits in max bytes without splitting a UTF-8 character (bytes that are not
// UTF-8 count as characters of their own).
std::string_view CutWholeCharacters(std::string_view text, size_t max);

// Where the program listens: $XDG_RUNTIME_DIR/Drovanik/remote.sock, or /tmp/Drovanik-<uid>/remote.sock when
// runtimeDir is empty or null.
std::string SocketPath(const char* runtimeDir, unsigned uid);
std::string DefaultSocketPath();  // from the environment and the effective uid

}  // namespace gpr::remote
