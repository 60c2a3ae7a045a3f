#pragma once
// The two large pictures of the main window as XPM tables, drawn by tools/make_pictures.py: the MDI
// background (bitmap 266) and the start-up splash (bitmap 328).
namespace gpr {

constexpr int kBackgroundWidth = 432;
constexpr int kBackgroundHeight = 440;
constexpr int kSplashWidth = 340;
constexpr int kSplashHeight = 292;

extern const char* const* const kBackgroundPicture;
extern const char* const* const kSplashPicture;

}  // namespace gpr
