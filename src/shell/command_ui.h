#pragma once
// Menus, toolbar and accelerators built from the resource tables. Every QAction carries its command id;
// triggering one dispatches the id through the router. Menus take their enabled and check states from the
// router when they are about to show, the toolbar in an idle pass. Accelerators are a table of their own,
// matched on key presses in the main window before the focused widget sees them.
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QMenu>
#include <QToolBar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/command_router.h"

class QMenu;
class QAction;
class QKeyEvent;

namespace gpr {

// The accelerator key of a Qt key (letters, digits, F1..F24, both Enter keys, Space); 0 for others.
uint16_t VirtualKeyFromQt(int qtKey);
// The accelerator modifier bits of Qt's modifiers (the keypad flag is not a modifier here).
uint8_t AccelModifiersFromQt(Qt::KeyboardModifiers modifiers);

class CommandUi : public QObject {
public:
    CommandUi(QMainWindow* frame, CommandRouter& router);
    ~CommandUi() override;

    // Rebuilds the menu bar from menu resource 128 or 129.
    void SetMenu(uint32_t resourceId);
    uint32_t MenuId() const { return m_menuId; }
    // Creates the toolbar of resource 128 in the frame; null when the resource is missing.
    QToolBar* CreateToolbar(uint32_t resourceId);
    // Matches key presses in the frame against accelerator table resourceId.
    void InstallAccelerators(uint32_t resourceId);
    // Display names of the recent files, newest first (at most four).
    void SetRecentFilesSource(std::function<std::vector<std::string>()> source) { m_recent = std::move(source); }

    // Applies the router's states to every action of a menu (as when it is about to show).
    void UpdateMenu(QMenu* menu);
    void UpdateMenus();
    // The idle pass: the router's states on the toolbar buttons.
    void UpdateToolbar();
    // A key press as the accelerators see it; true when it matched an entry (consumed, even if disabled).
    bool TranslateAccelerator(int qtKey, Qt::KeyboardModifiers modifiers);

    QToolBar* Toolbar() const { return m_toolbar; }
    // The visible action of id in the menu bar, or null (tests).
    QAction* FindMenuAction(uint32_t id) const;
    QAction* FindToolbarAction(uint32_t id) const;
    QMenu* FindPopup(const QString& title) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(uint32_t id, const QString& text, QObject* parent);
    void Apply(QAction* action, const CmdUI& ui);
    void FillRecentFiles(QMenu* menu);

    QMainWindow* m_frame;
    CommandRouter& m_router;
    uint32_t m_menuId = 0;
    std::vector<QPointer<QMenu>> m_menus;
    QPointer<QToolBar> m_toolbar;
    QTimer m_idle;
    uint32_t m_accelId = 0;
    std::function<std::vector<std::string>()> m_recent;
};

// The widget that receives a key event first in window, in one of its floating panes or in a notice that
// stands over it: events that reach its parents again are not counted twice.
bool IsFirstReceiver(QObject* watched, QWidget* window);
// Whether a key pressed in a focused standing notice is one of the box's own (Enter, Escape, Space, Tab):
// those answer the notice and are not the frame's accelerators.
bool AnswersStandingNotice(QObject* watched, int qtKey);

}  // namespace gpr
