#include "shell/remote_queue.h"

#include <QPointer>
#include <QTimer>

#include "shell/main_frame.h"

namespace gpr {

RemoteQueue::RemoteQueue(Links links, QObject* parent) : QObject(parent), m_links(std::move(links)) {}

RemoteQueue::Step* RemoteQueue::Waiting(std::optional<uint64_t> seq) {
    if (!seq || *seq < m_popped || *seq - m_popped >= m_steps.size()) return nullptr;
    return &m_steps[*seq - m_popped];
}

bool RemoteQueue::PushCommand(uint32_t id) {
    if (m_steps.size() >= kMaxSteps) return false;
    m_steps.push_back({Kind::Command, id, {}});
    // Values after this command are new steps: the command runs with the ones before it.
    m_sinceCommand = {};
    Schedule();
    return true;
}

std::optional<std::string> RemoteQueue::PushValue(Kind kind, const std::string& argument,
                                                  bool (*take)(const std::string&, std::string&)) {
    const size_t slot = Slot(kind);
    const Step* last = Waiting(m_lastValue[slot]);
    std::string next = last ? last->value : m_links.field(kind);
    if (!take(argument, next)) return next;
    // Nothing before it and no dialog up: set now. A dialog's OK must not undo it (the new measurement
    // dialog writes back the folder it copied), so behind a dialog it waits.
    if (m_steps.empty() && !m_links.inLoop()) {
        SetValue(kind, next);
        ScheduleSave();
        return next;
    }
    if (Step* same = Waiting(m_sinceCommand[slot])) {
        same->value = next;
        return next;
    }
    if (m_steps.size() >= kMaxSteps) return std::nullopt;
    m_steps.push_back({kind, 0, next});
    m_lastValue[slot] = m_sinceCommand[slot] = m_popped + m_steps.size() - 1;
    Schedule();
    return next;
}

void RemoteQueue::Schedule() {
    if (m_bScheduled) return;
    m_bScheduled = true;
    // Through the loop first: each step is one pass, and the sockets, the signals and the screen get theirs.
    // The queue may be gone by the time the loops have returned (the close drops it): guarded.
    QTimer::singleShot(0, this, [this] {
        m_links.afterLoops([self = QPointer<RemoteQueue>(this)] {
            if (self) self->RunStep();
        });
    });
}

void RemoteQueue::RunStep() {
    m_bScheduled = false;
    // The values before the next command are set together; the command is one step of its own.
    while (!m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_popped;
        if (step.kind != Kind::Command) {
            SetValue(step.kind, step.value);
            continue;
        }
        if (m_links.runCommand) m_links.runCommand(step.id);
        break;
    }
    if (!m_steps.empty()) {
        Schedule();
        return;
    }
    if (m_bChanged) ScheduleSave();
}

void RemoteQueue::SetValue(Kind kind, const std::string& value) {
    m_links.field(kind) = value;
    m_bChanged = true;
}

void RemoteQueue::ScheduleSave() {
    if (m_bSaveScheduled) return;
    m_bSaveScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_bSaveScheduled = false;
        // More arrived meanwhile: their drain saves.
        if (!m_steps.empty() || !m_bChanged) return;
        m_bChanged = false;
        if (onSetUpChanged) onSetUpChanged();
    });
}

void RemoteQueue::Drop(const std::string& why) {
    if (m_links.log)
        for (const Step& step : m_steps)
            m_links.log(step.kind == Kind::Command
                            ? "remote command " + RemoteCommandName(step.id) + " dropped: " + why
                            : std::string(step.kind == Kind::DataFolder ? "remote data folder " : "remote base name ") +
                                  step.value + " dropped: " + why);
    m_popped += m_steps.size();
    m_steps.clear();
    m_sinceCommand = {};
}

}  // namespace gpr
