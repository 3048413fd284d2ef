/*
 * Links documents to the views that show them and runs the New, Open and Save commands for a
 * single document. The template creates one document and one view on first need and reuses them,
 * asking about unsaved changes before the contents are replaced. Document and view point at each
 * other without owning, so each one's destructor undoes the link. Successful opens and saves also
 * update the path, the modified flag and the recent file list.
 */
#include "platform/ui/DocView.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiMessageBox.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace tw {

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // The list is emptied first because SetDocument(nullptr) calls back into RemoveView, which
    // would otherwise erase from the vector being walked.
    const std::vector<CView*> views = std::move(m_views);
    m_views.clear();
    for (CView* view : views) {
        view->SetDocument(nullptr);
    }
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_path.clear();
    // An empty title makes GetTitle say "Untitled", and the empty path sends the next save to Save
    // As.
    m_title.clear();
    m_modified = false;
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    (void)path;
    DeleteContents();
    m_modified = false;
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    (void)path;
    m_modified = false;
    return true;
}

void CDocument::SetPathName(const std::string& path)
{
    m_path = path;
    // Only the last path component is kept: "/data/list.wat" gives the title "list.wat".
    m_title = std::filesystem::path(path).filename().string();
}

std::string CDocument::GetTitle() const
{
    return m_title.empty() ? "Untitled" : m_title;
}

void CDocument::AddView(CView* view)
{
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        m_views.push_back(view);
    }
}

void CDocument::RemoveView(CView* view)
{
    std::erase(m_views, view);
}

// The sender is skipped, as it made the change itself; a null sender updates each view. The list
// is walked in place, so OnUpdate must not attach or detach views of this document.
void CDocument::UpdateAllViews(CView* sender, intptr_t hint)
{
    for (CView* view : m_views) {
        if (view != sender) {
            view->OnUpdate(sender, hint);
        }
    }
}

CView::CView(QWidget* parent) : QWidget(parent)
{
}

CView::~CView()
{
    if (m_document != nullptr) {
        m_document->RemoveView(this);
    }
}

void CView::SetDocument(CDocument* document)
{
    // Leaves the old document before joining the new one, so a view is listed in one document at
    // most. Setting the same document again is harmless, since AddView ignores a view it already
    // holds.
    if (m_document != nullptr && m_document != document) {
        m_document->RemoveView(this);
    }
    m_document = document;
    if (document != nullptr) {
        document->AddView(this);
    }
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0);
}

void CView::OnUpdate(CView*, intptr_t)
{
    update();
}

void CView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnDraw(painter);
}

CFormView::CFormView(QWidget* parent) : CView(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new CUiDialog(this);
    // A dialog is a top-level window by default even when it has a parent; this flag makes it an
    // ordinary child that the layout can hold.
    m_form->setWindowFlags(Qt::Widget);
    layout->addWidget(m_form);
}

CFormView::~CFormView() = default;

CSingleDocTemplate::CSingleDocTemplate(std::function<std::unique_ptr<CDocument>()> makeDocument,
                                       std::function<CView*(QWidget*)> makeView, std::string filter,
                                       std::string defaultExt, size_t maxRecentFiles)
    : m_makeDocument(std::move(makeDocument)), m_makeView(std::move(makeView)), m_filter(std::move(filter)),
      m_defaultExt(std::move(defaultExt)), m_maxRecent(maxRecentFiles)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // The host may have taken the view with it already.
    if (!m_view.isNull()) {
        // Detached and deleted here, while the document still exists, since members are destroyed
        // only after this body.
        m_view->SetDocument(nullptr);
        delete m_view.data();
    }
}

void CSingleDocTemplate::EnsureDocument()
{
    if (!m_document) {
        m_document = m_makeDocument();
    }
    // Tested apart from the document: when the host has destroyed the view, a new one is made and
    // attached to the document that is still open.
    if (m_view.isNull()) {
        m_view = m_makeView(m_host);
        if (m_host != nullptr) {
            if (m_host->layout() == nullptr) {
                auto* layout = new QVBoxLayout(m_host);
                layout->setContentsMargins(0, 0, 0, 0);
            }
            m_host->layout()->addWidget(m_view);
        }
        m_view->SetDocument(m_document.get());
    }
}

// True means the caller may replace the contents. Answering Yes passes on the result of the save,
// so cancelling the Save As dialog of an untitled document also stops the New or Open that asked.
bool CSingleDocTemplate::SaveModified()
{
    if (!m_document || !m_document->IsModified()) {
        return true;
    }
    switch (UiMessageBox("Save changes to " + m_document->GetTitle() + "?", "Save", mb::kYesNoCancel | mb::kIconQuestion)) {
    case mb::kAnswerYes:
        return OnFileSave();
    case mb::kAnswerNo:
        return true;
    default:
        return false;
    }
}

bool CSingleDocTemplate::OnFileNew()
{
    if (!SaveModified()) {
        return false;
    }
    EnsureDocument();
    if (!m_document->OnNewDocument()) {
        return false;
    }
    m_view->OnInitialUpdate();
    return true;
}

bool CSingleDocTemplate::OnFileOpen()
{
    CFileDialog dialog(true, m_defaultExt, "", m_filter, m_host);
    dialog.SetInitialFolder(DialogFolder());
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return false;
    }
    // The question about unsaved changes comes only after a file is chosen, inside
    // OpenDocumentFile.
    return OpenDocumentFile(dialog.GetPathName());
}

bool CSingleDocTemplate::OpenDocumentFile(const std::string& path)
{
    if (path.empty() || !SaveModified()) {
        return false;
    }
    EnsureDocument();
    if (!m_document->OnOpenDocument(path)) {
        return false; // the document told the user why
    }
    m_document->SetPathName(path);
    // Loading may have marked the document as changed through its own setters, so the flag is
    // cleared afterwards. The view is updated last and sees the new path and title.
    m_document->SetModifiedFlag(false);
    AddToRecentFileList(path);
    m_view->OnInitialUpdate();
    return true;
}

bool CSingleDocTemplate::DoSave(const std::string& path)
{
    // Path, flag and recent list change only after the save succeeds, so a failed Save As leaves
    // the document under its old name and still marked as modified if it was.
    if (!m_document->OnSaveDocument(path)) {
        return false;
    }
    m_document->SetPathName(path);
    m_document->SetModifiedFlag(false);
    AddToRecentFileList(path);
    return true;
}

bool CSingleDocTemplate::OnFileSave()
{
    EnsureDocument();
    if (m_document->GetPathName().empty()) {
        return OnFileSaveAs();
    }
    return DoSave(m_document->GetPathName());
}

bool CSingleDocTemplate::OnFileSaveAs()
{
    EnsureDocument();
    CFileDialog dialog(false, m_defaultExt, m_document->GetTitle(), m_filter, m_host);
    dialog.SetInitialFolder(DialogFolder());
    if (dialog.DoModal() != CCommonDialog::kOk || dialog.GetPathName().empty()) {
        return false;
    }
    return DoSave(dialog.GetPathName());
}

bool CSingleDocTemplate::OnDropFiles(const std::vector<std::string>& paths)
{
    return !paths.empty() && OpenDocumentFile(paths.front());
}

// Keeps the first m_maxRecent entries and does not call m_onRecentChanged, unlike the changes made
// by opening and saving.
void CSingleDocTemplate::SetRecentFiles(std::vector<std::string> files)
{
    if (files.size() > m_maxRecent) {
        files.resize(m_maxRecent);
    }
    m_recent = std::move(files);
}

bool CSingleDocTemplate::OpenRecentFile(size_t index)
{
    if (index >= m_recent.size()) {
        return false;
    }
    // A copy, because opening the file reorders m_recent and a reference into it would no longer
    // name this path.
    const std::string path = m_recent[index];
    if (!std::filesystem::exists(path)) {
        // A file that went away leaves the list, as the user cannot open it.
        m_recent.erase(m_recent.begin() + static_cast<std::ptrdiff_t>(index));
        if (m_onRecentChanged) {
            m_onRecentChanged(m_recent);
        }
        return false;
    }
    return OpenDocumentFile(path);
}

std::string CSingleDocTemplate::DialogFolder() const
{
    if (!m_lastFolder.empty()) {
        return m_lastFolder;
    }
    return m_defaultFolder ? m_defaultFolder() : std::string();
}

void CSingleDocTemplate::AddToRecentFileList(const std::string& path)
{
    // Every file opened or saved passes here: its folder is the last one used.
    m_lastFolder = std::filesystem::path(path).parent_path().string();
    // Removing the path first moves a known file to the front instead of listing it twice. With a
    // limit of 3 and the list a, b, c, opening c gives c, a, b, while opening d gives d, a, b and
    // drops c.
    std::erase(m_recent, path);
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > m_maxRecent) {
        m_recent.resize(m_maxRecent);
    }
    if (m_onRecentChanged) {
        m_onRecentChanged(m_recent);
    }
}

} // namespace tw
