#pragma once
// Placeholder so that the application state record compiles; the radar data store replaces this file
// wholesale. Keep it empty.
namespace gpr {

class CRadarData {};

}  // namespace gpr
