#include "platform/notifier.h"

#include <atomic>

#include "resources/string_table.h"

namespace gpr {

Answer Notifier::ShowId(uint32_t id, Buttons buttons, Icon icon) {
    Notice n;
    n.stringId = id;
    n.text = LoadStringText(id);
    n.buttons = buttons;
    n.icon = icon;
    return Show(n);
}

Answer Notifier::ShowIdText(uint32_t id, const std::string& text, Buttons buttons, Icon icon) {
    Notice n;
    n.stringId = id;
    n.text = text;
    n.buttons = buttons;
    n.icon = icon;
    return Show(n);
}

Answer Notifier::ShowText(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
    Notice n;
    n.text = text;
    n.caption = caption;
    n.buttons = buttons;
    n.icon = icon;
    return Show(n);
}

void Notifier::PostText(const std::string& text, const std::string& caption, Icon icon) {
    Notice n;
    n.text = text;
    n.caption = caption;
    n.icon = icon;
    n.posted = true;
    Post(n);
}

void Notifier::PostId(uint32_t id, Icon icon) {
    Notice n;
    n.stringId = id;
    n.text = LoadStringText(id);
    n.icon = icon;
    n.posted = true;
    Post(n);
}

namespace {
std::atomic<Notifier*> g_notifier{nullptr};
}
Notifier* GetNotifier() { return g_notifier.load(std::memory_order_acquire); }
void SetNotifier(Notifier* n) { g_notifier.store(n, std::memory_order_release); }

}  // namespace gpr
