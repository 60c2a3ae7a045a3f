#pragma once
// Small shared readers of settings and header texts, the slot letter, and the active-document lookup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace gpr {

class CDK_RX5Doc;

// A decimal number with "." or "," as separator ("12,5" is 12.5).
double ParseDecimal(std::string_view text);

// "A" for slot 0 ... "H" for slot 7; any other number gives "".
std::string GetSlotLetter(int slot);

// The document the operator works in, or null. Safe on any thread: the shell sets it when a document
// becomes active and clears it before the document is destroyed.
CDK_RX5Doc* GetActiveDocument();
void SetActiveDocument(CDK_RX5Doc* doc);

// KEY:value readers. When line begins with key (exact, case-sensitive), read one value from the rest in the
// classic locale and store it (0 / false when no value can be read, out-of-range values clamped);
// otherwise leave the target unchanged.
void ParseKeyShort(std::string_view line, std::string_view key, int16_t& target);
void ParseKeyInt(std::string_view line, std::string_view key, int& target);
void ParseKeyFloat(std::string_view line, std::string_view key, float& target);
void ParseKeyDouble(std::string_view line, std::string_view key, double& target);
void ParseKeyBool(std::string_view line, std::string_view key, bool& target);
// Copies the text after key, up to a line feed (a trailing CR removed), into target of `capacity` bytes:
// at most capacity - 1 bytes, never splitting a UTF-8 character, always terminated.
void ParseKeyText(std::string_view line, std::string_view key, char* target, size_t capacity);
// std::string flavour with the same cut: at most maxBytes bytes.
void ParseKeyText(std::string_view line, std::string_view key, std::string& target, size_t maxBytes = 254);

// atoi without its undefined overflow: leading white space, optional sign, digits (0 when there are none);
// clamped to the int range.
int AtoiClamped(std::string_view text);

// One integer from the text; -1 when there is none or it lies outside the int range.
int ParseInt(std::string_view text);

// Cuts text to at most maxBytes bytes without splitting a UTF-8 character.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

// The one rule for operator text that reaches a header, a settings file or a log column: one line (cut at
// the first CR or LF, as the settings readers end a value there), with tabs and every other control
// character left out, so no pasted text can add a key, a line or a column.
std::string OneLineText(std::string_view text);

}  // namespace gpr
