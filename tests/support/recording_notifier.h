#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/notifier.h"

namespace gpr {

// Records every box; answers with the scripted answers in order, then with the default answer.
class RecordingNotifier : public Notifier {
public:
    std::vector<Notice> Notices() const;
    size_t Count() const;
    void Clear();
    void ScriptAnswers(std::deque<Answer> answers);
    void SetDefaultAnswer(Answer a);
    // True when some notice carries this string id.
    bool Saw(uint32_t id) const;
    size_t CountId(uint32_t id) const;

protected:
    Answer Show(const Notice& notice) override;
    void Post(const Notice& notice) override;

private:
    mutable std::mutex m_mutex;
    std::vector<Notice> m_notices;
    std::deque<Answer> m_script;
    Answer m_default = Answer::Ok;
};

}  // namespace gpr
