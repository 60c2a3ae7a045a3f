/*
 * Stores, per target, id ranges mapped to command handlers and to update rules. Routes a command
 * id along a chain that the callback supplies afresh on every Query and Dispatch. Each target
 * scans its entries in insertion order, so the first covering range wins. Dispatch calls Query
 * first and runs a handler only for an enabled command.
 */
#include "shell/command_router.h"

#include <algorithm>

namespace gpr {

void CommandTarget::OnCommandRange(uint32_t first, uint32_t last, CommandHandler handler) {
    // Registering exactly the same range again replaces the old entry. Overlapping but different
    // ranges stay side by side.
    std::erase_if(m_handlers, [&](const auto& e) { return e.first == first && e.last == last; });
    // A replacement goes to the end, so an older overlapping range registered earlier now answers
    // first for the ids they share.
    m_handlers.push_back({first, last, std::move(handler)});
}

void CommandTarget::OnUpdateRange(uint32_t first, uint32_t last, UpdateRule rule) {
    std::erase_if(m_rules, [&](const auto& e) { return e.first == first && e.last == last; });
    m_rules.push_back({first, last, std::move(rule)});
}

// Only whole entries are removed; a range entry goes only when it covers exactly this id.
void CommandTarget::RemoveCommand(uint32_t id) {
    std::erase_if(m_handlers, [id](const auto& e) { return e.first == id && e.last == id; });
}

void CommandTarget::RemoveUpdate(uint32_t id) {
    std::erase_if(m_rules, [id](const auto& e) { return e.first == id && e.last == id; });
}

const CommandHandler* CommandTarget::FindHandler(uint32_t id) const {
    for (const auto& e : m_handlers)
        if (id >= e.first && id <= e.last) return &e.fn;
    return nullptr;
}

const UpdateRule* CommandTarget::FindRule(uint32_t id) const {
    for (const auto& e : m_rules)
        if (id >= e.first && id <= e.last) return &e.fn;
    return nullptr;
}

CmdUI CommandRouter::Query(uint32_t id) const {
    CmdUI ui(id);
    // Fetched once, so the rule pass and the handler pass see the same targets.
    const auto chain = m_chain();
    for (CommandTarget* t : chain) {
        if (!t) continue;
        if (const UpdateRule* rule = t->FindRule(id)) {
            UpdateRule copy = *rule;  // the rule may change the target's tables
            ui.m_fromRule = true;
            copy(ui);
            return ui;
        }
    }
    // No rule anywhere: enabled exactly when some target has a handler, with m_fromRule left
    // false.
    bool handled = false;
    for (CommandTarget* t : chain)
        if (t && t->FindHandler(id)) handled = true;
    ui.m_enabled = handled;
    return ui;
}

bool CommandRouter::Dispatch(uint32_t id) {
    if (!Query(id).Enabled()) return false;
    // The chain is fetched again after Query, so a rule that changed it is already reflected in
    // the handler search.
    for (CommandTarget* t : m_chain()) {
        if (!t) continue;
        if (const CommandHandler* h = t->FindHandler(id)) {
            // A handler may destroy its own target (closing a document), so run a copy.
            CommandHandler copy = *h;
            copy(id);
            // Not called when no handler is found or the command is disabled.
            if (afterDispatch) afterDispatch(id);
            return true;
        }
    }
    return false;
}

}  // namespace gpr
