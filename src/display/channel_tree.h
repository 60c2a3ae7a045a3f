#pragma once
// The channel navigator: the connected unit, the modules in its slots and the two channels of each, with
// their use marks. A click or a drop reports a channel to the frame; a right-click switches a channel's use
// or opens its settings. The shape read from the unit, the codes, the refresh decision, the menu rules and
// the drag state are plain code; CChannelTree shows them in a QTreeWidget.
#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gpr {

class CAppState;

// slot * 10 + channel, read back: slot code / 10 below 80, else 0 (never below 0); channel code % 10 when
// that is 0 or 1, else 0.
void DecodeChannelCode(int code, int& slot, int& channel);
// The picture of a module type: 4 opto, 5 coaxial, 6 HF; -1 for a type the navigator does not show.
int ModuleImage(int type);
inline bool IsShownModule(int type) { return ModuleImage(type) >= 0; }

enum class NavigatorRoot { Empty, NoUnit, SingleSlot, Slotted };

struct NavigatorSlot {
    int slot = 0;
    int type = 0;
    std::string text;  // "Slot C - Coaxial module"
    bool used[2] = {false, false};
};

struct NavigatorShape {
    NavigatorRoot root = NavigatorRoot::Empty;
    std::array<int, 8> moduleTypes{};  // as read by the last build, 0 after "No Control Unit"
    std::vector<NavigatorSlot> shown;  // the slots with an item, in slot order
};

std::string RootText(NavigatorRoot root);
// What the unit shows now: one identity question, then one type question per slot, each group under the
// driver lock; presence, picture and name all come from that one type, so answers that change between
// questions can never put a slot's channels under another slot.
NavigatorShape ReadNavigatorShape(CAppState& app);
// Whether a refresh must rebuild: the unit's kind differs from the root shown, or a slot's presence from
// what the tree shows.
bool RefreshNeedsRebuild(CAppState& app, const NavigatorShape& shown);

// The context menu of a channel: 1 "Edit Measurement Settings", 2 "Use this channel" or "Don't use this
// channel". Neither runs during a measurement (the settings preview reprograms the unit, and a channel
// switched off would lose its traces); editing needs the settings dialog.
struct NavigatorMenuItem {
    int command = 0;
    uint32_t textId = 0;
    bool enabled = false;
};
std::vector<NavigatorMenuItem> NavigatorMenu(bool used, bool measuring, bool editorAvailable);

// A channel item dragged from the tree: dropped over the navigator, it selects its channel.
class NavigatorDrag {
public:
    void Begin(int code);
    // The drag image's position lies inside the navigator.
    void Move(bool overTree) { m_bOverTree = overTree; }
    // The button's release: the code to select, if any; the drag ends either way.
    std::optional<int> Drop();
    bool Dragging() const { return m_bDragging; }
    bool OverTree() const { return m_bOverTree; }

private:
    bool m_bDragging = false;
    bool m_bOverTree = false;
    int m_nCode = 0;
};

class CChannelTree : public QTreeWidget {
public:
    static constexpr int kCodeRole = Qt::UserRole;       // channel items: their channel code
    static constexpr int kImageRole = Qt::UserRole + 1;  // every item: its picture's index

    explicit CChannelTree(CAppState& app, QWidget* parent = nullptr);

    // Builds the tree anew from the unit.
    void Rebuild();
    // After a change of the connection: "No Control Unit" without a unit, else a rebuild when needed.
    void Refresh();
    // A channel item's code; -1 for the root, a slot item or no item.
    int GetItemCode(const QTreeWidgetItem* item) const;
    // The channel of m_nCode made current, then the settings dialog; when the operator closed it (OK or
    // Cancel) the channel is in use afterwards. False when it did not run or a measurement started meanwhile.
    bool EditChannelSettings();
    // m_nCode's channel in use: inverted, or set; then a rebuild.
    void ToggleChannelUse(bool toggle);

    // The measurement settings dialog with the navigator as parent: true when it ran, false when it refused
    // to open. Without one, "Edit Measurement Settings" shows disabled.
    void SetSettingsEditor(std::function<bool(QWidget* parent)> editor) { m_editor = std::move(editor); }
    // WM_SELECT_CHANNEL to the frame.
    std::function<intptr_t(intptr_t code)> onSelectChannel;
    // Shows the menu at a screen point and returns the chosen command, 0 for none. Replaceable for tests.
    std::function<int(const std::vector<NavigatorMenuItem>&, const QPoint& global)> runMenu;

    const NavigatorShape& Shape() const { return m_shape; }
    const NavigatorDrag& Drag() const { return m_drag; }
    int m_nCode = 0;  // the channel last right-clicked or dragged

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Show(NavigatorShape shape);
    void OnSelChanged(QTreeWidgetItem* current);
    void OnContextMenu(QTreeWidgetItem* item, const QPoint& global);
    bool InsideNavigator(const QPoint& viewportPos) const;
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::string& text, int image);

    CAppState& m_app;
    NavigatorShape m_shape;
    NavigatorDrag m_drag;
    std::function<bool(QWidget*)> m_editor;
    // A left press on a channel item, until the mouse moves far enough to drag it.
    std::optional<QPoint> m_pressPos;
    int m_nPressCode = -1;
};

}  // namespace gpr
