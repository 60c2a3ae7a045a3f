#pragma once
// The document base of the document manager: a command target with its views and its path. Closing ends
// in OnCloseDocument, whose base asks the manager to destroy the frames and the document itself, so a
// derived OnCloseDocument calls the base last and touches nothing after it.
#include <functional>
#include <string>
#include <vector>

#include "shell/command_router.h"

namespace gpr {

// What the document knows of each of its views.
class CViewLink {
public:
    virtual ~CViewLink() = default;
    virtual void OnUpdate() = 0;  // redraw
};

class CDocument : public CommandTarget {
public:
    CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    virtual ~CDocument() = default;

    virtual bool OnNewDocument() { return true; }
    // The base checks that path names a readable regular file and keeps it.
    virtual bool OnOpenDocument(const std::string& path);
    // The base hands the document to the manager, which destroys its frames and deletes it.
    virtual void OnCloseDocument();

    void UpdateAllViews();
    void AddView(CViewLink* view);
    void RemoveView(CViewLink* view);
    size_t ViewCount() const { return m_views.size(); }
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(std::string path) { m_strPathName = std::move(path); }

    // Sets the titles of the document's frames again (after a refresh, an open, a start).
    void UpdateFrameTitles() {
        if (m_updateFrameTitles) m_updateFrameTitles();
    }

    // Set by the document manager.
    std::function<void(CDocument*)> m_closer;
    std::function<void()> m_updateFrameTitles;

private:
    std::vector<CViewLink*> m_views;
    std::string m_strPathName;
};

}  // namespace gpr
