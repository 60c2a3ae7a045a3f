/*
 * The document base's side of opening, closing and redrawing: opening only checks the path,
 * closing hands the document to the closer the manager set, and redrawing walks a copy of the view
 * links.
 */
#include "shell/document.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace gpr {

bool CDocument::OnOpenDocument(const std::string& path) {
    std::error_code ec;
    // An empty path or a filesystem error counts as no file; the error-code overload keeps the
    // check from throwing.
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return false;
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return false;
    m_strPathName = path;
    return true;
}

void CDocument::OnCloseDocument() {
    if (m_closer) {
        auto closer = m_closer;  // the call deletes this
        closer(this);
    }
}

void CDocument::UpdateAllViews() {
    const auto views = m_views;  // a view may go away while it redraws
    for (CViewLink* v : views) v->OnUpdate();
}

void CDocument::AddView(CViewLink* view) { m_views.push_back(view); }

void CDocument::RemoveView(CViewLink* view) { std::erase(m_views, view); }

}  // namespace gpr
