#include "shell/doc_manager.h"

#include <QCloseEvent>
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

CChildFrame::CChildFrame(CDocument* doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(doc) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // Closing the frame closes its document, which destroys this frame through the manager.
    if (CDocument* doc = m_doc) {
        event->ignore();
        doc->OnCloseDocument();
        return;
    }
    QMdiSubWindow::closeEvent(event);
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

    auto* frame = new CChildFrame(doc);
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

    const bool ok = open ? doc->OnOpenDocument(path) : doc->OnNewDocument();
    if (!ok) {
        // A refused document never stays: its close runs and takes the frame with it.
        if (Find(doc)) doc->OnCloseDocument();
        if (Find(doc)) Destroy(doc);
        return nullptr;
    }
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
    if (entry->frame) {
        entry->frame->DetachDocument();
        entry->frame->close();  // deletes itself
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
    auto* f = dynamic_cast<CChildFrame*>(m_area->activeSubWindow());
    if (!f) {
        // Without window activation (hidden or offscreen main window) the newest frame counts.
        const auto list = m_area->subWindowList(QMdiArea::StackingOrder);
        for (auto it = list.rbegin(); it != list.rend() && !f; ++it) f = dynamic_cast<CChildFrame*>(*it);
    }
    return (f && Find(f->GetDocument())) ? f : nullptr;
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
