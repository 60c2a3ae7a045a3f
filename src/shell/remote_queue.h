#pragma once
// Remote commands, folders and base names that wait for their turn: behind a dialog, box or menu that is
// up, or behind what a client sent before them. They take effect in the order received, one step per pass
// of the program's loop, so that a long queue never holds the screen or a signal. Of a run of folders (or
// of base names) between two commands only the last one matters, so only the last is kept: a client that
// floods values costs one entry. Commands are bounded: beyond kMaxSteps a step is refused and the client
// told.
#include <QObject>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace gpr {

class RemoteQueue : public QObject {
public:
    enum class Kind { Command, DataFolder, BaseName };
    // Steps waiting at most; a value of a kind already waiting since the last command takes no new step.
    static constexpr size_t kMaxSteps = 512;

    struct Links {
        // Runs a command as the menu would (its update rule decides).
        std::function<void(uint32_t id)> runCommand;
        // The field that a value of a kind sets.
        std::function<std::string&(Kind)> field;
        // Whether a dialog, box or menu is up, and running work once none is.
        std::function<bool()> inLoop;
        std::function<void(std::function<void()>)> afterLoops;
        std::function<void(const std::string&)> log;
    };
    explicit RemoteQueue(Links links, QObject* parent = nullptr);

    // Called once when values were set and nothing waits any more (a value set at once: on the next pass of
    // the loop), so that the set-up reaches the disk once per burst, not once per value.
    std::function<void()> onSetUpChanged;

    // False: refused, the queue is full.
    bool PushCommand(uint32_t id);
    // A folder or base name, checked by take (which turns the argument into the value, false: refused).
    // Gives the value the field will have when this one's turn comes (the refused one's: the last queued,
    // else the current); nullopt when the queue is full and the value was not taken.
    std::optional<std::string> PushValue(Kind kind, const std::string& argument,
                                         bool (*take)(const std::string&, std::string&));
    // Forgets every waiting step (the program is going down); each command dropped is logged.
    void Drop(const std::string& why);
    size_t Size() const { return m_steps.size(); }

private:
    struct Step {
        Kind kind = Kind::Command;
        uint32_t id = 0;
        std::string value;
    };
    static size_t Slot(Kind kind) { return kind == Kind::DataFolder ? 0 : 1; }
    void Schedule();
    void RunStep();
    void SetValue(Kind kind, const std::string& value);
    void ScheduleSave();
    // The step of sequence number seq, when it still waits.
    Step* Waiting(std::optional<uint64_t> seq);

    Links m_links;
    std::deque<Step> m_steps;
    uint64_t m_popped = 0;  // sequence number of m_steps.front()
    // The last value of each kind queued, and the one queued since the last command (replaced in place).
    std::array<std::optional<uint64_t>, 2> m_lastValue{};
    std::array<std::optional<uint64_t>, 2> m_sinceCommand{};
    bool m_bScheduled = false;
    bool m_bChanged = false;
    bool m_bSaveScheduled = false;
};

}  // namespace gpr
