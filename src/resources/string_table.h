#pragma once
// The program's string table: every text shown to the operator, by id, exactly as the program words it.
#include <cstdint>
#include <string>
#include <vector>

#include "resources/string_ids.h"

namespace gpr {

// The text of id, or an empty text when the table has no such id.
std::string LoadStringText(uint32_t id);
bool HasString(uint32_t id);
// Every id with a text, in ascending order (duplicates kept).
std::vector<uint32_t> StringIds();
// Number of ids that appear more than once (must be 0).
size_t DuplicateStringIds();

}  // namespace gpr
