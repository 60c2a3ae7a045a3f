#pragma once
// The program's string table: every text shown to the operator, by id, exactly as the program words it.
#include <cstdint>
#include <string>

namespace gpr {

// The text of id, or an empty text when the table has no such id.
std::string LoadStringText(uint32_t id);
bool HasString(uint32_t id);
// Number of ids that appear more than once (must be 0).
size_t DuplicateStringIds();

}  // namespace gpr
