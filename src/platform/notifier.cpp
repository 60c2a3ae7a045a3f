/*
 * Builds a Notice from each convenience call and passes it either to the subclass's blocking Show
 * or to its queued Post. String ids are turned into text through LoadStringText, and the id stays
 * on the Notice so a recorder can tell boxes apart. A process-wide atomic pointer holds the
 * instance.
 */
#include "platform/notifier.h"

#include <atomic>

#include "resources/string_table.h"

namespace gpr {

Answer Notifier::ShowId(uint32_t id, Buttons buttons, Icon icon) {
    // Goes through ShowIdText so that the loaded text and the id travel together on one Notice.
    return ShowIdText(id, LoadStringText(id), buttons, icon);
}

Answer Notifier::ShowIdText(uint32_t id, const std::string& text, Buttons buttons, Icon icon) {
    // Designated initializers follow the declaration order; omitted fields keep their defaults, so
    // posted is false and defaultAnswer is empty.
    return Show(Notice{.stringId = id, .text = text, .caption = {}, .buttons = buttons, .icon = icon});
}

Answer Notifier::ShowText(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
    return Show(Notice{.text = text, .caption = caption, .buttons = buttons, .icon = icon});
}

Answer Notifier::Ask(const std::string& text, Buttons buttons, Icon icon, Answer defaultAnswer) {
    return Show(Notice{.text = text, .caption = {}, .buttons = buttons, .icon = icon, .defaultAnswer = defaultAnswer});
}

Answer Notifier::AskId(uint32_t id, Buttons buttons, Icon icon, Answer defaultAnswer) {
    return Show(Notice{.stringId = id,
                       .text = LoadStringText(id),
                       .caption = {},
                       .buttons = buttons,
                       .icon = icon,
                       .defaultAnswer = defaultAnswer});
}

Answer Notifier::AskIdText(uint32_t id, const std::string& text, Buttons buttons, Icon icon, Answer defaultAnswer) {
    return Show(Notice{
        .stringId = id, .text = text, .caption = {}, .buttons = buttons, .icon = icon, .defaultAnswer = defaultAnswer});
}

void Notifier::PostText(const std::string& text, const std::string& caption, Icon icon) {
    // buttons keep their Ok default; posted marks that no caller waits for an answer.
    Post(Notice{.text = text, .caption = caption, .icon = icon, .posted = true});
}

void Notifier::PostId(uint32_t id, Icon icon) {
    Post(Notice{
        .stringId = id, .text = LoadStringText(id), .caption = {}, .buttons = Buttons::Ok, .icon = icon, .posted = true});
}

namespace {
// Stays null until SetNotifier runs, so GetNotifier returns null before the shell sets an
// instance.
std::atomic<Notifier*> g_notifier{nullptr};
}
// The acquire load pairs with the release store: a thread that sees the pointer also sees
// everything written before SetNotifier.
Notifier* GetNotifier() { return g_notifier.load(std::memory_order_acquire); }
void SetNotifier(Notifier* n) { g_notifier.store(n, std::memory_order_release); }

}  // namespace gpr
