/*
 * Holds the program-wide UiPost in an atomic and posts through it from any thread.
 */
#include "platform/ui_post.h"

#include <atomic>

namespace gpr {

namespace {
std::atomic<UiPost*> g_uiPost{nullptr};
}

UiPost* GetUiPost() { return g_uiPost.load(std::memory_order_acquire); }
// Release pairs with GetUiPost's acquire, so readers see a fully built instance.
void SetUiPost(UiPost* post) { g_uiPost.store(post, std::memory_order_release); }
bool PostToUi(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    UiPost* p = GetUiPost();
    return p && p->Post(message, wParam, lParam);
}

}  // namespace gpr
