#pragma once
// Message boxes to the operator. Show* blocks until answered and must run on the UI thread; PostText queues
// a box from any thread without waiting. The program shows real boxes; tests record them.
#include <cstdint>
#include <optional>
#include <string>

namespace gpr {

enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

struct Notice {
    uint32_t stringId = 0;  // 0 when given as text
    std::string text;       // the text shown (looked up from the string table for ids)
    std::string caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    bool posted = false;    // true: queued by PostText, nobody waited
    std::optional<Answer> defaultAnswer = std::nullopt;  // the button Enter presses; none: the box's own choice
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // A box with the string-table text of id.
    Answer ShowId(uint32_t id, Buttons buttons = Buttons::Ok, Icon icon = Icon::None);
    // A box of string id whose text the caller filled in (the table's text is a format).
    Answer ShowIdText(uint32_t id, const std::string& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None);
    Answer ShowText(const std::string& text, const std::string& caption = {}, Buttons buttons = Buttons::Ok,
                    Icon icon = Icon::None);
    // A question whose default button is the given answer (a destructive Yes is then not one key away).
    Answer Ask(const std::string& text, Buttons buttons, Icon icon, Answer defaultAnswer);
    Answer AskId(uint32_t id, Buttons buttons, Icon icon, Answer defaultAnswer);
    // A question of string id whose text the caller filled in.
    Answer AskIdText(uint32_t id, const std::string& text, Buttons buttons, Icon icon, Answer defaultAnswer);
    // Queued to the UI thread; returns at once.
    void PostText(const std::string& text, const std::string& caption = {}, Icon icon = Icon::None);
    void PostId(uint32_t id, Icon icon = Icon::None);

protected:
    virtual Answer Show(const Notice& notice) = 0;
    virtual void Post(const Notice& notice) = 0;
};

// The program-wide instance (set by the shell; null before).
Notifier* GetNotifier();
void SetNotifier(Notifier* n);

}  // namespace gpr
