#pragma once
// Command routing without a window system. A command id goes along the chain view -> document -> child
// frame -> main frame -> application. The first target with an update rule decides whether the command is
// enabled (and its check mark); with no rule anywhere, the command is enabled exactly when some target
// handles it. Dispatch checks the rule first, so a disabled command never runs, whatever its source.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gpr {

// What an update rule reports for one command.
class CmdUI {
public:
    explicit CmdUI(uint32_t id) : m_id(id) {}
    uint32_t Id() const { return m_id; }

    void Enable(bool on = true) { m_enabled = on; }
    void SetCheck(bool on = true) {
        m_checkable = true;
        m_checked = on;
    }
    // Takes the item out of the menu being shown; the command itself stays routable (its key still works).
    void Remove() { m_removed = true; }
    void SetText(std::string text) {
        m_text = std::move(text);
        m_hasText = true;
    }

    bool Enabled() const { return m_enabled; }
    bool Checkable() const { return m_checkable; }
    bool Checked() const { return m_checked; }
    bool Removed() const { return m_removed; }
    bool HasText() const { return m_hasText; }
    const std::string& Text() const { return m_text; }
    // True when an update rule produced this state (false: decided by the presence of a handler).
    bool FromRule() const { return m_fromRule; }

private:
    friend class CommandRouter;
    uint32_t m_id;
    bool m_enabled = true;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_removed = false;
    bool m_hasText = false;
    bool m_fromRule = false;
    std::string m_text;
};

using CommandHandler = std::function<void(uint32_t id)>;
using UpdateRule = std::function<void(CmdUI& ui)>;

// One link of the chain: the commands and update rules one object handles.
class CommandTarget {
public:
    void OnCommand(uint32_t id, CommandHandler handler) { OnCommandRange(id, id, std::move(handler)); }
    void OnCommandRange(uint32_t first, uint32_t last, CommandHandler handler);
    void OnUpdate(uint32_t id, UpdateRule rule) { OnUpdateRange(id, id, std::move(rule)); }
    void OnUpdateRange(uint32_t first, uint32_t last, UpdateRule rule);
    void RemoveCommand(uint32_t id);
    void RemoveUpdate(uint32_t id);

    const CommandHandler* FindHandler(uint32_t id) const;
    const UpdateRule* FindRule(uint32_t id) const;

private:
    template <class F>
    struct Entry {
        uint32_t first, last;
        F fn;
    };
    std::vector<Entry<CommandHandler>> m_handlers;
    std::vector<Entry<UpdateRule>> m_rules;
};

class CommandRouter {
public:
    // Returns the current chain in routing order; null entries are skipped.
    using ChainFn = std::function<std::vector<CommandTarget*>()>;

    explicit CommandRouter(ChainFn chain) : m_chain(std::move(chain)) {}

    CmdUI Query(uint32_t id) const;
    // Runs the first handler when the command is enabled; true when a handler ran.
    bool Dispatch(uint32_t id);
    // Called after every handler that ran (what a command changed is looked at there, in one place).
    std::function<void(uint32_t id)> afterDispatch;

private:
    ChainFn m_chain;
};

}  // namespace gpr
