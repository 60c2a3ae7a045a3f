#pragma once
// The tests' dialog runner: answers each dialog, box and menu by the script a
// test gave for it, and fails the test on any it was not told about, so no test
// ever sits in a real modal loop unless it asks for the real one. It keeps the
// runner's own bookkeeping (a loop counts as up while its script runs), so a
// script can check what waits for the loop.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs/dialog_runner.h"

namespace gpr::test {

class ScriptedDialogs : public DialogRunner {
public:
    using Script = std::function<DialogResult(DialogRequest&)>;

    // Every later request of id is answered by script (the last one given wins).
    void Answer(DialogId id, Script script) { m_scripts[id] = std::move(script); }
    void AnswerCancel(DialogId id) {
        Answer(id, [](DialogRequest&) { return DialogResult{}; });
    }
    void Forget(DialogId id) { m_scripts.erase(id); }
    // Every later request of id shows the real dialog, box or menu (its request's own show); while one is
    // up, CancelAll ends it as the program's runner does.
    void AnswerReal(DialogId id) {
        Answer(id, [this](DialogRequest& r) {
            ++m_realUp;
            const DialogResult result = r.show ? r.show(r.parent) : DialogResult{};
            --m_realUp;
            return result;
        });
    }
    // The dialogs shown, in order.
    const std::vector<DialogId>& Shown() const { return m_shown; }
    int Count(DialogId id) const {
        int n = 0;
        for (DialogId d : m_shown) n += d == id;
        return n;
    }
    // A dialog built on a model: fn(parent, model) gives the dialog's code (1
    // after OK).
    template <class Model>
    void AnswerModel(DialogId id, std::function<int(QWidget*, Model&)> fn) {
        Answer(id, [fn](DialogRequest& r) {
            Model* m = ModelOf<Model>(r);
            return DialogResult{m ? fn(r.parent, *m) : 0, {}};
        });
    }
    // A dialog that holds its own state: fn(dialog) gives its code (true or 1
    // after OK).
    template <class Dialog>
    void AnswerDialog(DialogId id, std::function<int(Dialog&)> fn) {
        Answer(id, [fn](DialogRequest& r) {
            Dialog* d = ModelOf<Dialog>(r);
            return DialogResult{d ? fn(*d) : 0, {}};
        });
    }
    // A chooser (file, folder, entry): fn() gives the chosen text, empty for
    // Cancel.
    void AnswerText(DialogId id, std::function<std::string()> fn) {
        Answer(id, [fn](DialogRequest&) {
            const std::string text = fn();
            return text.empty() ? DialogResult{} : DialogResult{1, text};
        });
    }
    // How often CancelAll found a dialog up.
    int CancelledOpen() const { return m_cancelledOpen; }

    // The model a request carries, as its type.
    template <class T>
    static T* ModelOf(DialogRequest& r) {
        if (T** p = std::any_cast<T*>(&r.model)) return *p;
        ADD_FAILURE() << DialogName(r.id) << " carries another model";
        return nullptr;
    }

protected:
    DialogResult Present(DialogRequest& request) override {
        m_shown.push_back(request.id);
        const auto it = m_scripts.find(request.id);
        if (it == m_scripts.end()) {
            ADD_FAILURE() << "unexpected dialog: " << DialogName(request.id);
            return {};
        }
        // A copy: the script may replace itself.
        Script script = it->second;
        return script(request);
    }
    void CancelOpen() override {
        ++m_cancelledOpen;
        if (m_realUp > 0) ProgramRunner::Cancel();
    }

private:
    // The program's own way of ending what is up.
    struct ProgramRunner : QtDialogRunner {
        static void Cancel() {
            ProgramRunner runner;
            runner.CancelOpen();
        }
    };

    std::map<DialogId, Script> m_scripts;
    std::vector<DialogId> m_shown;
    int m_cancelledOpen = 0;
    int m_realUp = 0;
};

}  // namespace gpr::test
