/*
 * Builds the channel navigator from the unit and turns mouse input into channel choices.
 * ReadNavigatorShape asks the driver under its lock and returns a NavigatorShape; Show turns that
 * shape into tree items without asking the driver again, and keeps it so Refresh can compare it
 * with the unit through RefreshNeedsRebuild. A left press on a channel item, then a move of at
 * least the system drag distance, starts a NavigatorDrag, and the release reports the channel when
 * it is dropped over the tree. A right press opens the menu through runMenu, and the choice edits
 * the settings or switches the channel's use. Both commands act on m_nCode, which the menu or the
 * drag sets first.
 */
#include "display/channel_tree.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include "acquisition/link/driver.h"
#include "model/app_state.h"
#include "model/text_helpers.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "resources/tree_icons.h"

namespace gpr {

namespace {
// Matches the eight entries of NavigatorShape::moduleTypes.
constexpr int kSlots = 8;
// Picture indexes for TreeIconXpm; the module pictures 4..6 come from ModuleImage.
constexpr int kRootImage = 0;
constexpr int kUsedImage = 8;
constexpr int kUnusedImage = 9;
constexpr int kDragDropOffset = 16;  // the drag image hangs below the pointer

// slot and channel must already be in range (0..7, 0..1); callers pass decoded codes or loop
// bounds.
bool IsUsed(const CAppState& app, int slot, int channel) {
    return app.m_measParams.m_param[slot][channel].m_bEnabled;
}
}  // namespace

// Keeps any code inside 0..7 and 0..1. For example, 31 gives slot 3, channel 1; 85 gives slot 0
// (not below 80) and channel 0 (rest 5); -3 gives slot 0 and channel 0, because C++ % keeps the
// sign.
void DecodeChannelCode(int code, int& slot, int& channel) {
    slot = code < 80 && code > 0 ? code / 10 : 0;
    const int rest = code % 10;
    channel = rest == 0 || rest == 1 ? rest : 0;
}

int ModuleImage(int type) {
    switch (type) {
        case MODULE_OPTO: return 4;
        case MODULE_COAX: return 5;
        case MODULE_HF: return 6;
        default: return -1;
    }
}

// Show returns before asking for the Empty text, so the empty string is never shown as a root.
std::string RootText(NavigatorRoot root) {
    switch (root) {
        case NavigatorRoot::NoUnit: return "No Control Unit";
        case NavigatorRoot::SingleSlot: return "T4R";
        case NavigatorRoot::Slotted: return "Zarvo";
        case NavigatorRoot::Empty: break;
    }
    return {};
}

NavigatorShape ReadNavigatorShape(CAppState& app) {
    NavigatorShape shape;
    // With no driver nothing is locked or asked: the tree shows only "No Control Unit".
    CDriver* drv = app.gpr;
    if (!drv) {
        shape.root = NavigatorRoot::NoUnit;
        return shape;
    }
    bool slotted = false;
    {
        // The lock covers just one question, so it is never held while the shape is assembled.
        ScopedLock lock(app.m_pLockDriver);
        slotted = drv->IsSlottedUnit();
    }
    if (!slotted) {
        shape.root = NavigatorRoot::SingleSlot;
        return shape;
    }
    shape.root = NavigatorRoot::Slotted;
    for (int slot = 0; slot < kSlots; ++slot) {
        int type = 0;
        {
            ScopedLock lock(app.m_pLockDriver);
            type = drv->GetModuleType(slot);
        }
        // Recorded for every slot, shown or not, so RefreshNeedsRebuild can compare presence slot
        // by slot.
        shape.moduleTypes[static_cast<size_t>(slot)] = type;
        if (!IsShownModule(type)) continue;
        NavigatorSlot s;
        s.slot = slot;
        s.type = type;
        s.text = LoadStringText(IDS_SLOT) + " " + GetSlotLetter(slot) + " - " + CDriver::ModuleName(type);
        s.used[0] = IsUsed(app, slot, 0);
        s.used[1] = IsUsed(app, slot, 1);
        shape.shown.push_back(std::move(s));
    }
    return shape;
}

bool RefreshNeedsRebuild(CAppState& app, const NavigatorShape& shown) {
    CDriver* drv = app.gpr;
    // Without a driver, only a tree that already shows "No Control Unit" is left alone.
    if (!drv) return shown.root != NavigatorRoot::NoUnit;
    bool slotted = false;
    {
        ScopedLock lock(app.m_pLockDriver);
        slotted = drv->IsSlottedUnit();
    }
    // A single-slot unit is always rebuilt; a root of another kind (nothing yet, "No Control Unit") too.
    if (!slotted || shown.root != NavigatorRoot::Slotted) return true;
    for (int slot = 0; slot < kSlots; ++slot) {
        bool present = false;
        {
            ScopedLock lock(app.m_pLockDriver);
            present = drv->IsModulePresent(slot);
        }
        // Compares only presence with whether the stored type was shown. For example, a shown
        // coaxial slot whose module is gone gives false against true and forces a rebuild; a
        // module swapped for another shown type does not.
        if (present != IsShownModule(shown.moduleTypes[static_cast<size_t>(slot)])) return true;
    }
    return false;
}

std::vector<NavigatorMenuItem> NavigatorMenu(bool used, bool measuring, bool editorAvailable) {
    // Command numbers are what OnContextMenu dispatches on; the texts come from the string table.
    return {{1, IDS_EDIT_MEAS_SETTINGS, editorAvailable && !measuring},
            {2, used ? IDS_DONT_USE_CHANNEL : IDS_USE_CHANNEL, !measuring}};
}

void NavigatorDrag::Begin(int code) {
    m_nCode = code;
    // Cleared here, so a drop with no Move in between selects nothing.
    m_bOverTree = false;
    m_bDragging = true;
}

std::optional<int> NavigatorDrag::Drop() {
    // Decided before the flags are cleared; a second Drop always returns nothing.
    const bool select = m_bDragging && m_bOverTree;
    m_bDragging = false;
    m_bOverTree = false;
    if (select) return m_nCode;
    return std::nullopt;
}

// ---- CChannelTree ----

CChannelTree::CChannelTree(CAppState& app, QWidget* parent) : QTreeWidget(parent), m_app(app) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setFrameShape(QFrame::StyledPanel);
    setIconSize(QSize(kTreeIconSize, kTreeIconSize));
    // Keyboard and click selections both go through OnSelChanged; only channel items report a
    // code.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
    runMenu = [](const std::vector<NavigatorMenuItem>& items, const QPoint& global) {
        // Without a parent, as every pop-up menu: its loop must not sit inside a widget a close may delete.
        QMenu menu;
        for (const auto& item : items) {
            QAction* a = menu.addAction(QString::fromStdString(LoadStringText(item.textId)));
            a->setData(item.command);
            a->setEnabled(item.enabled);
        }
        QAction* chosen = menu.exec(global);
        // 0 when the menu is closed without a choice, or on an action with no data.
        return chosen ? chosen->data().toInt() : 0;
    };
}

QTreeWidgetItem* CChannelTree::AddItem(QTreeWidgetItem* parent, const std::string& text, int image) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(text));
    // Stored even when no picture exists for the index, for example -1.
    item->setData(0, kImageRole, image);
    if (const char* const* xpm = TreeIconXpm(image)) item->setIcon(0, QIcon(QPixmap(xpm)));
    return item;
}

void CChannelTree::Show(NavigatorShape shape) {
    // The unit was asked before: no driver question while items change.
    clear();
    m_shape = std::move(shape);
    // clear() may change the current item to none; OnSelChanged then sees code -1 and reports
    // nothing.
    if (m_shape.root == NavigatorRoot::Empty) return;
    QTreeWidgetItem* root = AddItem(nullptr, RootText(m_shape.root), kRootImage);
    for (const NavigatorSlot& s : m_shape.shown) {
        QTreeWidgetItem* slotItem = AddItem(root, s.text, ModuleImage(s.type));
        const uint32_t names[2] = {IDS_INTERNAL_TX, IDS_EXTERNAL_TX};
        for (int c = 0; c < 2; ++c) {
            QTreeWidgetItem* ch = AddItem(slotItem, LoadStringText(names[c]), s.used[c] ? kUsedImage : kUnusedImage);
            // Only channel items carry kCodeRole, so GetItemCode gives -1 for the root and slot
            // items. For example, slot 3's external item gets 31.
            ch->setData(0, kCodeRole, s.slot * 10 + c);
        }
    }
    expandAll();
}

void CChannelTree::Rebuild() { Show(ReadNavigatorShape(m_app)); }

void CChannelTree::Refresh() {
    // The unit is off: the tree is reset without asking the driver anything.
    if (!m_app.pisOn) {
        NavigatorShape none;
        none.root = NavigatorRoot::NoUnit;
        Show(std::move(none));
        return;
    }
    if (RefreshNeedsRebuild(m_app, m_shape)) Rebuild();
}

int CChannelTree::GetItemCode(const QTreeWidgetItem* item) const {
    if (!item) return -1;
    const QVariant code = item->data(0, kCodeRole);
    return code.isValid() ? code.toInt() : -1;
}

void CChannelTree::OnSelChanged(QTreeWidgetItem* current) {
    const int code = GetItemCode(current);
    if (code >= 0 && onSelectChannel) onSelectChannel(code);
}

bool CChannelTree::EditChannelSettings() {
    // Refused during a measurement, the same rule that greys out the menu entry.
    if (!m_editor || m_app.m_bMeasuring) return false;
    int slot = 0, channel = 0;
    DecodeChannelCode(m_nCode, slot, channel);
    m_app.m_measParams.SetCurrent(slot, channel);
    // A start while it was open ended the dialog: the running measurement's channels stay as they are.
    if (!m_editor(this) || m_app.m_bMeasuring) return false;
    // false forces the channel into use and rebuilds, so its picture shows the new state.
    ToggleChannelUse(false);
    return true;
}

void CChannelTree::ToggleChannelUse(bool toggle) {
    int slot = 0, channel = 0;
    DecodeChannelCode(m_nCode, slot, channel);
    bool& used = m_app.m_measParams.m_param[slot][channel].m_bEnabled;
    // toggle false always sets true; true inverts. The rebuild asks the driver again.
    used = toggle ? !used : true;
    Rebuild();
}

void CChannelTree::OnContextMenu(QTreeWidgetItem* item, const QPoint& global) {
    // Selects even a slot or root item; a channel item is reported through OnSelChanged before the
    // menu opens.
    setCurrentItem(item);
    const int code = GetItemCode(item);
    if (code < 0) return;
    // Stored before the menu runs, because both commands read m_nCode rather than the item.
    m_nCode = code;
    int slot = 0, channel = 0;
    DecodeChannelCode(code, slot, channel);
    const int chosen = runMenu ? runMenu(NavigatorMenu(IsUsed(m_app, slot, channel), m_app.m_bMeasuring,
                                                       static_cast<bool>(m_editor)),
                                         global)
                               : 0;
    // The menu's loop may have let a measurement start: the rules are asked again.
    if (m_app.m_bMeasuring) return;
    if (chosen == 1)
        EditChannelSettings();
    else if (chosen == 2)
        ToggleChannelUse(true);
}

bool CChannelTree::InsideNavigator(const QPoint& viewportPos) const {
    // Viewport point mapped to widget coordinates and moved 16 px down to where the drag image
    // hangs. A pointer 10 px above the widget's bottom edge therefore counts as outside.
    return rect().contains(viewport()->mapTo(this, viewportPos) + QPoint(0, kDragDropOffset));
}

void CChannelTree::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    // The base press is skipped for the right button; OnContextMenu sets the current item itself.
    if (event->button() == Qt::RightButton) {
        if (item) OnContextMenu(item, event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
    // Drops the previous press, so only a left press on a channel item can start a drag.
    m_pressPos.reset();
    if (event->button() == Qt::LeftButton && GetItemCode(item) >= 0) {
        m_pressPos = pos;
        m_nPressCode = GetItemCode(item);
    }
}

void CChannelTree::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A drag starts once, with the left button still down and a Manhattan distance of at least the
    // system's drag distance from the press.
    if (!m_drag.Dragging() && m_pressPos && (event->buttons() & Qt::LeftButton) &&
        (pos - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_nCode = m_nPressCode;
        m_drag.Begin(m_nCode);
        // Pushed once per drag; restored on release.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    if (!m_drag.Dragging()) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    m_drag.Move(InsideNavigator(pos));
    // Replaces the cursor pushed at the drag's start instead of stacking another one.
    QApplication::changeOverrideCursor(m_drag.OverTree() ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

void CChannelTree::mouseReleaseEvent(QMouseEvent* event) {
    // A release always ends a pending press, whether or not a drag began.
    m_pressPos.reset();
    if (!m_drag.Dragging()) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    QApplication::restoreOverrideCursor();
    // The drag ends in Drop even when nobody listens for the selection.
    if (const std::optional<int> code = m_drag.Drop(); code && onSelectChannel) onSelectChannel(*code);
}

}  // namespace gpr
