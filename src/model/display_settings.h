#pragma once
// Placeholder so that the application state record compiles; the display settings replace this file
// wholesale. Keep it empty.
namespace gpr {

class CDisplaySettings {};

}  // namespace gpr
