/*
 * Records every notice under one mutex, so the acquisition side can post while the test thread
 * reads. Show answers from the scripted queue first and then from the default answer; Post only
 * records the notice.
 */
#include "recording_notifier.h"

namespace gpr {

std::vector<Notice> RecordingNotifier::Notices() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    // A copy is returned, so callers read it without holding the lock.
    return m_notices;
}

size_t RecordingNotifier::Count() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_notices.size();
}

void RecordingNotifier::Clear() {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_notices.clear();
}

void RecordingNotifier::ScriptAnswers(std::deque<Answer> answers) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_script = std::move(answers);
}

void RecordingNotifier::SetDefaultAnswer(Answer a) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_default = a;
}

bool RecordingNotifier::Saw(uint32_t id) const { return CountId(id) > 0; }

size_t RecordingNotifier::CountId(uint32_t id) const {
    std::lock_guard<std::mutex> lk(m_mutex);
    size_t n = 0;
    for (const auto& x : m_notices) n += (x.stringId == id);
    return n;
}

Answer RecordingNotifier::Show(const Notice& notice) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_notices.push_back(notice);
    if (!m_script.empty()) {
        Answer a = m_script.front();
        m_script.pop_front();
        return a;
    }
    // With the default Ok, a Yes/No box is answered Yes rather than with an answer it has no
    // button for.
    if (m_default == Answer::Ok && notice.buttons == Buttons::YesNo) return Answer::Yes;
    return m_default;
}

void RecordingNotifier::Post(const Notice& notice) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_notices.push_back(notice);
}

}  // namespace gpr
