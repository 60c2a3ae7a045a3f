#include "shell/doc_manager.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QWidget>

namespace gpr {

namespace {
class WidgetViewLink : public CViewLink {
public:
    explicit WidgetViewLink(QWidget* w) : m_w(w) {}
    void OnUpdate() override {
        if (m_w) m_w->update();
    }

private:
    QPointer<QWidget> m_w;
};
}  // namespace

QList<QKeySequence> WindowCloseKeys() {
    // Many desktops' close keys lack Ctrl+F4, the key that closes a measurement window here everywhere.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
    if (!keys.contains(ctrlF4)) keys.prepend(ctrlF4);
    return keys;
}

CChildFrame::CChildFrame(CDocument* doc, std::function<bool()> canClose, bool slottedUnit, QWidget* parent)
    : QMdiSubWindow(parent), m_bSlottedUnit(slottedUnit), m_doc(doc), m_canClose(std::move(canClose)) {
    setAttribute(Qt::WA_DeleteOnClose);  // the window menu's Close comes with the sub-window
    // Dragging the frame smaller stops here; the radargram's margins and axes need the room.
    setMinimumSize(kMinWidth, kMinHeight);
    // The window menu's Close takes the platform's close keys; it takes Ctrl+F4 too.
    if (QMenu* menu = systemMenu()) {
        for (QAction* a : menu->actions())
            if (a->shortcuts() == QKeySequence::keyBindings(QKeySequence::Close)) a->setShortcuts(WindowCloseKeys());
    }
}

void CChildFrame::OnUpdateFrameTitle() {
    // "[*]" in a window title is the place of the modified mark and would vanish: doubled, it shows as typed.
    if (titleFor) setWindowTitle(QString::fromStdString(titleFor(*this)).replace("[*]", "[*][*]"));
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (CDocument* doc = m_doc) {
        // The operator cannot close a frame while a measurement runs; the program's own ways down
        // detach the document first and are not stopped here.
        if (m_canClose && !m_canClose()) {
            event->ignore();
            return;
        }
        // The document's close ends in the manager, which detaches the document and leaves this close
        // to go on; a nested close() from there would be ignored and leave the frame over a freed document.
        m_bClosing = true;
        doc->OnCloseDocument();
        m_bClosing = false;
        if (m_doc) {  // the document stayed open
            event->ignore();
            return;
        }
    }
    QMdiSubWindow::closeEvent(event);  // hides the frame and deletes it once control is back in the loop
}

CDocManager::CDocManager(QMdiArea* area, CDocTemplate tmpl, QObject* parent)
    : QObject(parent), m_area(area), m_template(std::move(tmpl)) {
    connect(m_area, &QMdiArea::subWindowActivated, this, [this] { NotifyActive(); });
}

CDocManager::~CDocManager() {
    // Documents still open when the manager goes: destroyed without their close steps.
    if (m_active && onActiveDocument) onActiveDocument(nullptr);
    m_active = nullptr;
    for (auto& e : m_docs)
        if (e->frame) {
            e->frame->DetachDocument();
            delete e->frame.data();
        }
}

CDocManager::Entry* CDocManager::Find(const CDocument* doc) const {
    for (auto& e : m_docs)
        if (e->doc.get() == doc) return e.get();
    return nullptr;
}

CDocument* CDocManager::Create(bool open, const std::string& path) {
    auto entry = std::make_unique<Entry>();
    entry->doc.reset(m_template.createDocument());
    if (!entry->doc) return nullptr;
    CDocument* doc = entry->doc.get();
    doc->m_closer = [this](CDocument* d) { Destroy(d); };

    CChildFrame* frame = m_template.createFrame ? m_template.createFrame(doc) : nullptr;
    if (!frame) frame = new CChildFrame(doc, m_template.canCloseFrame);
    QPointer<CChildFrame> titled(frame);
    doc->m_updateFrameTitles = [titled] {
        if (titled) titled->OnUpdateFrameTitle();
    };
    QWidget* view = m_template.createView ? m_template.createView(doc) : nullptr;
    if (view) {
        frame->setWidget(view);
        entry->link = std::make_unique<WidgetViewLink>(view);
        doc->AddView(entry->link.get());
        entry->viewTarget = dynamic_cast<CommandTarget*>(view);
    }
    entry->frame = frame;
    m_docs.push_back(std::move(entry));
    m_area->addSubWindow(frame);
    frame->showMaximized();
    m_area->setActiveSubWindow(frame);
    NotifyActive();

    const QPointer<QWidget> viewAlive(view);
    const bool ok = open ? doc->OnOpenDocument(path) : doc->OnNewDocument();
    if (!ok) {
        // A refused document never stays: its close runs and takes the frame with it.
        if (Find(doc)) doc->OnCloseDocument();
        if (Find(doc)) Destroy(doc);
        return nullptr;
    }
    // The title names the file, which exists only now that the document has opened or started.
    doc->UpdateFrameTitles();
    if (viewAlive && m_template.initialUpdate) m_template.initialUpdate(viewAlive);
    if (onDocumentsChanged) onDocumentsChanged();
    return doc;
}

CDocument* CDocManager::OnFileNew() { return Create(false, {}); }

CDocument* CDocManager::OpenDocumentFile(const std::string& path) { return Create(true, path); }

void CDocManager::CloseAllDocuments() {
    while (!m_docs.empty()) {
        CDocument* doc = m_docs.back()->doc.get();
        doc->OnCloseDocument();
        if (Find(doc)) Destroy(doc);  // a document whose close did not reach the base
    }
}

void CDocManager::Destroy(CDocument* doc) {
    auto it = std::find_if(m_docs.begin(), m_docs.end(), [doc](const auto& e) { return e->doc.get() == doc; });
    if (it == m_docs.end()) return;
    if (m_active == doc) {
        m_active = nullptr;
        if (onActiveDocument) onActiveDocument(nullptr);  // cleared before the document goes
    }
    std::unique_ptr<Entry> entry = std::move(*it);
    m_docs.erase(it);
    if (CChildFrame* frame = entry->frame) {
        frame->DetachDocument();
        // Off screen before the document goes, so its view never paints a freed document; a frame inside
        // its own close event finishes that close itself.
        frame->hide();
        if (!frame->IsClosing()) frame->close();  // deletes itself
    }
    entry.reset();
    NotifyActive();
    if (onDocumentsChanged) onDocumentsChanged();
}

void CDocManager::NotifyActive() {
    CDocument* now = GetActiveDocument();
    if (now == m_active) return;
    m_active = now;
    if (onActiveDocument) onActiveDocument(now);
}

CChildFrame* CDocManager::GetActiveFrame() const {
    // A frame whose document is gone waits for its deletion and never counts.
    auto ours = [this](QMdiSubWindow* w) {
        auto* f = dynamic_cast<CChildFrame*>(w);
        return f && f->GetDocument() && Find(f->GetDocument()) ? f : nullptr;
    };
    if (CChildFrame* f = ours(m_area->activeSubWindow())) return f;
    // Without window activation (hidden or offscreen main window) the newest frame counts.
    const auto list = m_area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (CChildFrame* f = ours(*it)) return f;
    return nullptr;
}

CDocument* CDocManager::GetActiveDocument() const {
    CChildFrame* f = GetActiveFrame();
    return f ? f->GetDocument() : nullptr;
}

CommandTarget* CDocManager::GetActiveView() const {
    CChildFrame* f = GetActiveFrame();
    Entry* e = f ? Find(f->GetDocument()) : nullptr;
    return e ? e->viewTarget : nullptr;
}

}  // namespace gpr
