#pragma once
// The document manager with its one template: a document, a child frame (a maximised QMdiSubWindow) and a
// view. The active document is the document of the active child frame.
#include <QKeySequence>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/command_router.h"
#include "shell/document.h"

namespace gpr {

class CChildFrame;

// The keys that close the active measurement window: Ctrl+F4, and the platform's own close keys.
QList<QKeySequence> WindowCloseKeys();

struct CDocTemplate {
    uint32_t resourceId = 0;
    std::function<CDocument*()> createDocument;
    // The child frame of a document; empty: a plain CChildFrame that asks canCloseFrame.
    std::function<CChildFrame*(CDocument*)> createFrame;
    // The view widget of a document; when it is also a CommandTarget it heads the routing chain.
    std::function<QWidget*(CDocument*)> createView;
    // Runs on the view once its document was made or opened.
    std::function<void(QWidget* view)> initialUpdate;
    // Whether the operator may close a child frame now (no: while a measurement runs). Empty: always.
    std::function<bool()> canCloseFrame;
};

// Every close of the frame (its close button, Ctrl+F4, its window menu) closes its document through
// OnCloseDocument; the manager then detaches the document and the frame finishes its own close.
class CChildFrame : public QMdiSubWindow, public CommandTarget {
public:
    static constexpr int kMinWidth = 300;
    static constexpr int kMinHeight = 150;

    // slottedUnit: the unit connected when the frame was made has eight slots.
    CChildFrame(CDocument* doc, std::function<bool()> canClose = {}, bool slottedUnit = false,
                QWidget* parent = nullptr);
    CDocument* GetDocument() const { return m_doc; }
    void DetachDocument() { m_doc = nullptr; }
    // True inside the frame's own close event, where a nested close() would be ignored.
    bool IsClosing() const { return m_bClosing; }

    // Sets the window title from titleFor; without it the title stays as it is.
    void OnUpdateFrameTitle();
    std::function<std::string(const CChildFrame&)> titleFor;

    const bool m_bSlottedUnit;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocument* m_doc;
    std::function<bool()> m_canClose;
    bool m_bClosing = false;
};

class CDocManager : public QObject {
public:
    CDocManager(QMdiArea* area, CDocTemplate tmpl, QObject* parent = nullptr);
    ~CDocManager() override;

    // A new document (OnNewDocument) with its frame and view; null when it refused.
    CDocument* OnFileNew();
    // Opens path in a new document; on failure the document is closed again and the result is null.
    CDocument* OpenDocumentFile(const std::string& path);
    void CloseAllDocuments();

    CDocument* GetActiveDocument() const;
    CChildFrame* GetActiveFrame() const;
    CommandTarget* GetActiveView() const;
    size_t DocumentCount() const { return m_docs.size(); }

    // Told when the active document changes (null: none); runs before a document is destroyed.
    std::function<void(CDocument*)> onActiveDocument;
    // Told after a document was added or removed.
    std::function<void()> onDocumentsChanged;

private:
    struct Entry {
        std::unique_ptr<CDocument> doc;
        QPointer<CChildFrame> frame;
        std::unique_ptr<CViewLink> link;
        CommandTarget* viewTarget = nullptr;
    };
    CDocument* Create(bool open, const std::string& path);
    void Destroy(CDocument* doc);
    void NotifyActive();
    Entry* Find(const CDocument* doc) const;

    QMdiArea* m_area;
    CDocTemplate m_template;
    std::vector<std::unique_ptr<Entry>> m_docs;
    CDocument* m_active = nullptr;
};

}  // namespace gpr
