/*
 * Builds Qt menus and the toolbar from resource tables, tying each action to the CommandRouter
 * through a stored command-id property. Triggering an action dispatches its id on a queued
 * connection. Menus are refreshed from Query just before they show, and the toolbar on a 100 ms
 * timer. Once InstallAccelerators has run, an application-wide event filter turns key presses that
 * reach the frame into command ids and dispatches them. Recent-file entries are rebuilt around a
 * placeholder item on every refresh of their menu.
 */
#include "shell/command_ui.h"

#include "shell/qt_notifier.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include "resources/accelerators.h"
#include "resources/command_ids.h"
#include "resources/menus.h"
#include "resources/string_table.h"
#include "resources/toolbar.h"

namespace gpr {

namespace {
// Dynamic property holding each action's command id; actions without it read as id 0 and are
// skipped everywhere.
constexpr const char* kIdProperty = "gprCommandId";
// Marks recent-file actions, so the next refresh can remove them and tell the first one apart from
// the placeholder, which has the same id.
constexpr const char* kRecentProperty = "gprRecentEntry";
constexpr int kIdleMs = 100;
// At most four recent files are listed, numbered 1 to 4 as mnemonics.
constexpr int kRecentCount = 4;

uint32_t ActionId(const QAction* a) { return a->property(kIdProperty).toUInt(); }

// The string table's prompt: status text before the line break, tooltip after it.
void SplitPrompt(uint32_t id, QString& status, QString& tip) {
    const QString prompt = QString::fromStdString(LoadStringText(id));
    const qsizetype nl = prompt.indexOf('\n');
    // Example: a prompt "Open a file\nOpen" gives status "Open a file" and tip "Open". With no
    // line break the tip stays empty; an unknown id leaves both empty.
    status = nl < 0 ? prompt : prompt.left(nl);
    tip = nl < 0 ? QString() : prompt.mid(nl + 1);
}

// Doubles each ampersand so a file name shows as typed: "a&b" is not read as a mnemonic.
QString EscapeAmpersands(QString s) { return s.replace('&', "&&"); }
}  // namespace

uint16_t VirtualKeyFromQt(int qtKey) {
    // Letters and digits map onto their own ASCII codes, which are the virtual-key codes. Any
    // unlisted key gives 0, and TranslateAccelerator then passes the key on.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>('0' + (qtKey - Qt::Key_0));
    // F-keys keep their offset: Key_F5 is Key_F1 + 4, so it becomes VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) return VK_RETURN;
    if (qtKey == Qt::Key_Space) return VK_SPACE;
    return 0;
}

uint8_t AccelModifiersFromQt(Qt::KeyboardModifiers modifiers) {
    uint8_t m = 0;
    // Modifiers other than Shift, Control and Alt are dropped, so they neither block nor change a
    // match.
    if (modifiers & Qt::ShiftModifier) m |= ACCEL_SHIFT;
    if (modifiers & Qt::ControlModifier) m |= ACCEL_CONTROL;
    if (modifiers & Qt::AltModifier) m |= ACCEL_ALT;
    return m;
}

// The application filter can see one key press at several objects. Only one of them counts, so the
// key is acted on once.
bool IsFirstReceiver(QObject* watched, QWidget* window) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !window) return false;
    // A pane floated off the frame is a window of its own, but still the frame's: its keys are the frame's.
    QWidget* top = w->window();
    const bool floatingPane = qobject_cast<QDockWidget*>(top) && top->parentWidget() == window;
    // A notice that stands beside the frame while it works on: focused (to be answered), it keeps the
    // frame's keys too, so a marker or a stop pressed then is not lost.
    const bool standingNotice = top->property(QtNotifier::kStandingProperty).toBool() && top->parentWidget() == window;
    // Keys in any other top-level window, such as a modal dialog, never trigger the frame's
    // accelerators.
    if (top != window && !floatingPane && !standingNotice) return false;
    QWidget* focus = QApplication::focusWidget();
    // With a focus widget only that widget counts; with none, only the top-level window itself.
    return focus ? w == focus : w == top;
}

bool AnswersStandingNotice(QObject* watched, int qtKey) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only a window marked as a standing notice keeps its own button keys; elsewhere these keys go
    // through the accelerator table.
    if (!w || !w->window()->property(QtNotifier::kStandingProperty).toBool()) return false;
    // The keys of the box's own buttons: Enter answers it, not the key trigger's accelerator.
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Space:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return true;
        default: return false;
    }
}

CommandUi::CommandUi(QMainWindow* frame, CommandRouter& router) : QObject(frame), m_frame(frame), m_router(router) {
    // The toolbar has no about-to-show moment to refresh on, so it is polled for the life of this
    // object.
    m_idle.setInterval(kIdleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { UpdateToolbar(); });
    m_idle.start();
}

CommandUi::~CommandUi() {
    // The filter exists only once an accelerator table was set, and the application object may
    // already be gone at shutdown.
    if (m_accelId && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

QAction* CommandUi::MakeAction(uint32_t id, const QString& text, QObject* parent) {
    auto* a = new QAction(text, parent);
    a->setProperty(kIdProperty, id);
    QString status, tip;
    SplitPrompt(id, status, tip);
    if (!status.isEmpty()) a->setStatusTip(status);
    if (!tip.isEmpty()) a->setToolTip(tip);
    // Queued: a command may rebuild the menu or close the window that holds this action.
    connect(a, &QAction::triggered, this, [this, id] {
        m_router.Dispatch(id);
        // Brings the toolbar up to date at once instead of waiting for the next timer tick.
        UpdateToolbar();
    }, Qt::QueuedConnection);
    return a;
}

void CommandUi::Apply(QAction* action, const CmdUI& ui) {
    action->setEnabled(ui.Enabled());
    action->setCheckable(ui.Checkable());
    if (ui.Checkable()) action->setChecked(ui.Checked());
    // Removal only hides the action, so it keeps its place and reappears when a later query no
    // longer removes it.
    action->setVisible(!ui.Removed());
}

void CommandUi::SetMenu(uint32_t resourceId) {
    const MenuResource* res = FindMenuResource(resourceId);
    // An unknown resource id leaves the current menu bar as it is.
    if (!res) return;
    QMenuBar* bar = m_frame->menuBar();
    // Later: this may run from a slot of one of these menus.
    for (QMenu* old : m_menus)
        if (old) old->deleteLater();
    m_menus.clear();
    bar->clear();
    m_menuId = resourceId;
    for (const MenuPopup& popup : res->popups) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.title));
        m_menus.push_back(menu);
        for (const MenuItem& item : popup.items) {
            if (item.IsSeparator()) {
                menu->addSeparator();
                continue;
            }
            QAction* a = MakeAction(item.id, QString::fromUtf8(item.text), menu);
            menu->addAction(a);
        }
        // Each menu is queried right before it opens, so enabled, check and visibility state
        // reflect that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
        // Items a rule removes (never shown) are hidden from the start.
        UpdateMenu(menu);
    }
}

// Drops the recent entries of the previous refresh, then inserts up to four new ones just above
// the ID_FILE_MRU_FILE1 placeholder. A menu without that placeholder gets no entries.
void CommandUi::FillRecentFiles(QMenu* menu) {
    QAction* placeholder = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->property(kRecentProperty).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        } else if (ActionId(a) == ID_FILE_MRU_FILE1) {
            placeholder = a;
        }
    }
    if (!placeholder) return;
    // A missing recent-files callback counts as an empty list.
    const std::vector<std::string> names = m_recent ? m_recent() : std::vector<std::string>{};
    const int n = std::min<int>(kRecentCount, static_cast<int>(names.size()));
    for (int i = 0; i < n; ++i) {
        // Example: a second name "a&b.rd3" becomes "&2 a&&b.rd3", shown as "2 a&b.rd3" with 2 as
        // its mnemonic.
        const QString text = QString("&%1 %2").arg(i + 1).arg(EscapeAmpersands(QString::fromStdString(names[i])));
        // Entry i dispatches ID_FILE_MRU_FILE1 + i, so the first entry shares the placeholder's
        // id.
        QAction* a = MakeAction(ID_FILE_MRU_FILE1 + static_cast<uint32_t>(i), text, menu);
        a->setProperty(kRecentProperty, true);
        menu->insertAction(placeholder, a);
    }
    // With no recent file the framework shows the bare item, disabled.
    placeholder->setVisible(n == 0);
    // Read by UpdateMenu right after this call, which sets the placeholder's visibility again from
    // it.
    placeholder->setProperty("gprRecentEmpty", n == 0);
}

void CommandUi::UpdateMenu(QMenu* menu) {
    FillRecentFiles(menu);
    for (QAction* a : menu->actions()) {
        const uint32_t id = ActionId(a);
        if (id == 0) continue;
        // Only the placeholder is caught here; recent entries carry the flag and fall through to
        // the router query.
        if (id == ID_FILE_MRU_FILE1 && !a->property(kRecentProperty).toBool()) {
            // The bare placeholder: shown, disabled, only while the list is empty.
            const bool empty = a->property("gprRecentEmpty").toBool();
            a->setEnabled(false);
            a->setVisible(empty);
            continue;
        }
        Apply(a, m_router.Query(id));
    }
}

void CommandUi::UpdateMenus() {
    for (QMenu* m : m_menus)
        if (m) UpdateMenu(m);
}

QToolBar* CommandUi::CreateToolbar(uint32_t resourceId) {
    const auto buttons = GetToolbar(resourceId);
    if (buttons.empty()) return nullptr;
    auto* tb = new QToolBar(m_frame);
    // A fixed object name lets QMainWindow save and restore the toolbar's position in its state.
    tb->setObjectName("MainToolBar");
    tb->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
    for (const ToolbarButton& b : buttons) {
        if (b.IsSeparator()) {
            tb->addSeparator();
            continue;
        }
        QAction* a = MakeAction(b.id, QString(), tb);
        a->setIcon(QIcon(QPixmap(b.xpm)));
        if (a->toolTip().isEmpty()) a->setToolTip(QString());
        tb->addAction(a);
    }
    m_frame->addToolBar(Qt::TopToolBarArea, tb);
    // Only the latest toolbar is tracked; UpdateToolbar and FindToolbarAction look at no other.
    m_toolbar = tb;
    UpdateToolbar();
    return tb;
}

void CommandUi::UpdateToolbar() {
    // A hidden toolbar is not queried at all. It catches up on the first timer tick after it
    // shows.
    if (!m_toolbar || !m_toolbar->isVisible()) return;
    for (QAction* a : m_toolbar->actions()) {
        const uint32_t id = ActionId(a);
        if (id) Apply(a, m_router.Query(id));
    }
}

void CommandUi::InstallAccelerators(uint32_t resourceId) {
    // The filter is installed only while m_accelId is zero; later calls with a nonzero id just
    // switch the table.
    if (!m_accelId) QCoreApplication::instance()->installEventFilter(this);
    m_accelId = resourceId;
}

bool CommandUi::TranslateAccelerator(int qtKey, Qt::KeyboardModifiers modifiers) {
    const uint16_t vk = VirtualKeyFromQt(qtKey);
    if (!vk) return false;
    const uint32_t id = FindAccelerator(GetAcceleratorTable(m_accelId), vk, AccelModifiersFromQt(modifiers));
    if (!id) return false;
    m_router.Dispatch(id);
    UpdateToolbar();
    // The key is consumed whenever an accelerator matches, even when Dispatch finds the command
    // disabled and runs nothing.
    return true;
}

bool CommandUi::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_accelId && IsFirstReceiver(watched, m_frame)) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Keys that a standing notice's buttons use go on to it untranslated.
        if (AnswersStandingNotice(watched, k->key())) return QObject::eventFilter(watched, event);
        if (TranslateAccelerator(k->key(), k->modifiers())) return true;
    }
    return QObject::eventFilter(watched, event);
}

QAction* CommandUi::FindMenuAction(uint32_t id) const {
    for (QMenu* m : m_menus)
        if (m)
            for (QAction* a : m->actions())
                if (ActionId(a) == id && !a->property(kRecentProperty).toBool()) return a;
    return nullptr;
}

QAction* CommandUi::FindToolbarAction(uint32_t id) const {
    if (!m_toolbar) return nullptr;
    for (QAction* a : m_toolbar->actions())
        if (ActionId(a) == id) return a;
    return nullptr;
}

QMenu* CommandUi::FindPopup(const QString& title) const {
    for (QAction* a : m_frame->menuBar()->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

}  // namespace gpr
