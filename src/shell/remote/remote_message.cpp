/*
 * Packs and unpacks the fixed-size remote-control packet. A new message carries the identifier.
 * FromPacket copies a packet only if its length and identifier check out. The getters and setters
 * read or fill the command and argument fields through two shared helpers. A text too long for its
 * field is cut by CutWholeCharacters, so no UTF-8 character is split. The socket path comes from
 * the runtime directory, else from a per-uid folder under /tmp.
 */
#include "shell/remote/remote_message.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gpr::remote {

namespace {
std::string ReadField(const Payload& p, size_t offset, size_t size) {
    const auto* begin = reinterpret_cast<const char*>(p.data() + offset);
    // A field filled to its full length has no zero byte, so find stops at the field's end and the
    // read never runs into the next field.
    const auto* end = std::find(begin, begin + size, '\0');
    return std::string(begin, end);
}

bool WriteField(Payload& p, size_t offset, size_t size, std::string_view text) {
    // Zeroing first clears the tail of a longer old text, so a shorter new one reads back alone.
    std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(offset), size, uint8_t{0});
    const std::string_view cut = CutWholeCharacters(text, size);
    std::memcpy(p.data() + offset, cut.data(), cut.size());
    return cut.size() == text.size();
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

RemoteMessage::RemoteMessage() { std::copy(kIdentifier.begin(), kIdentifier.end(), m_payload.begin()); }

std::optional<RemoteMessage> RemoteMessage::FromPacket(const uint8_t* data, size_t size) {
    if (size != kPayloadSize || !data) return std::nullopt;
    if (!std::equal(kIdentifier.begin(), kIdentifier.end(), data)) return std::nullopt;
    RemoteMessage m;
    std::memcpy(m.m_payload.data(), data, kPayloadSize);
    return m;
}

std::string RemoteMessage::GetCommand() const { return ReadField(m_payload, kCommandOffset, kCommandSize); }
std::string RemoteMessage::GetArgument() const { return ReadField(m_payload, kArgumentOffset, kArgumentSize); }

bool RemoteMessage::SetCommand(std::string_view text) {
    return WriteField(m_payload, kCommandOffset, kCommandSize, text);
}

bool RemoteMessage::SetArgument(std::string_view text) {
    return WriteField(m_payload, kArgumentOffset, kArgumentSize, text);
}

std::string_view CutWholeCharacters(std::string_view text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = max;
    // Back over the continuation bytes of a character the cut would split, to its lead byte.
    size_t lead = end;
    while (lead > 0 && IsContinuation(static_cast<unsigned char>(text[lead])) && end - lead < 3) --lead;
    if (lead < end && !IsContinuation(static_cast<unsigned char>(text[lead])) &&
        (static_cast<unsigned char>(text[lead]) & 0xC0) == 0xC0)
        end = lead;
    return text.substr(0, end);
}

std::string SocketPath(const char* runtimeDir, unsigned uid) {
    if (runtimeDir && *runtimeDir) return std::string(runtimeDir) + "/Drovanik/remote.sock";
    return "/tmp/Drovanik-" + std::to_string(uid) + "/remote.sock";
}

std::string DefaultSocketPath() { return SocketPath(std::getenv("XDG_RUNTIME_DIR"), static_cast<unsigned>(::geteuid())); }

}  // namespace gpr::remote
