/*
 * Hands out the file-local background and splash XPM tables through two pointers.
 */
#include "resources/pictures.h"

namespace gpr {
namespace {
#include "resources/pictures.inc"
}  // namespace

const char* const* const kBackgroundPicture = kBackgroundXpm;
const char* const* const kSplashPicture = kSplashXpm;

}  // namespace gpr
