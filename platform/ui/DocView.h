// Single-document programs: one document (the data and its file), one view
// on it (a widget: a plain view or a form view of controls by id), and
// CSingleDocTemplate, which runs the file commands a frame offers:
// new, open, save, save as, the recent files list and files dropped on the
// window.
//
// Before a new or another document replaces one with unsaved changes, the
// user is asked "Save changes to <title>?" (Yes saves, No drops, Cancel
// keeps the document and stops the command). Opening or saving goes
// through the document's OnOpenDocument/OnSaveDocument; a failure keeps
// the previous state and is reported by the document. File dialogs are the
// common ones (CFileDialog), answered as those are.
//
// The template owns the document and the view; the view is placed in the
// host widget the frame gives. UI thread only.
#pragma once

#include "platform/ui/UiDialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CView;

class CDocument {
public:
    CDocument();
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Overridables: a fresh document, a file read or written (false on
    // failure; the document reports it), the contents emptied.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    virtual void DeleteContents() {}

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    const std::string& GetPathName() const { return m_path; }
    void SetPathName(const std::string& path);
    // The file name, or "Untitled" for a new document.
    std::string GetTitle() const;
    void SetTitle(const std::string& title) { m_title = title; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }
    // OnUpdate of every view but the sender.
    void UpdateAllViews(CView* sender, intptr_t hint = 0);

private:
    bool m_modified = false;
    std::string m_path;
    std::string m_title;
    std::vector<CView*> m_views;
};

class CView : public QWidget {
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_document; }
    void SetDocument(CDocument* document);

    // After a document was made or opened; the default calls OnUpdate(0).
    virtual void OnInitialUpdate();
    // The document changed; the default repaints.
    virtual void OnUpdate(CView* sender, intptr_t hint);
    // Draws the view's contents (a form view has none of its own).
    virtual void OnDraw(QPainter& painter) { (void)painter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CDocument* m_document = nullptr;
};

// A view made of controls by id, as a dialog is.
class CFormView : public CView {
public:
    explicit CFormView(QWidget* parent = nullptr);
    ~CFormView() override;

    // The controls of the form: a dialog without frame filling the view.
    CUiDialog& Form() { return *m_form; }

private:
    CUiDialog* m_form;
};

class CSingleDocTemplate {
public:
    static constexpr size_t kDefaultRecentFiles = 4;

    // filter and defaultExt as CFileDialog takes them.
    CSingleDocTemplate(std::function<std::unique_ptr<CDocument>()> makeDocument,
                       std::function<CView*(QWidget* host)> makeView, std::string filter, std::string defaultExt,
                       size_t maxRecentFiles = kDefaultRecentFiles);
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // The view is placed in host (filling it).
    void SetHost(QWidget* host) { m_host = host; }
    // The open and save dialogs start in the folder of the file last opened
    // or saved through the template, else in the folder this gives (read at
    // each dialog; none: the dialogs' own start).
    void SetDefaultFolder(std::function<std::string()> folder) { m_defaultFolder = std::move(folder); }
    CDocument* GetDocument() const { return m_document.get(); }
    CView* GetView() const { return m_view.data(); }

    // The file commands; each false when it did nothing or failed.
    bool OnFileNew();
    bool OnFileOpen();                               // asks for the file
    bool OpenDocumentFile(const std::string& path); // recent, dropped, command line
    bool OnFileSave();
    bool OnFileSaveAs();
    // Asks about unsaved changes; false when the user cancelled (or the save
    // failed), so the caller stops.
    bool SaveModified();
    // The first of the dropped files is opened.
    bool OnDropFiles(const std::vector<std::string>& paths);

    // Most recent first, at most the maximum; paths compared exactly.
    const std::vector<std::string>& RecentFiles() const { return m_recent; }
    void SetRecentFiles(std::vector<std::string> files);
    bool OpenRecentFile(size_t index);
    // Told whenever the list changes (to store it).
    void SetRecentFilesHandler(std::function<void(const std::vector<std::string>&)> handler)
    {
        m_onRecentChanged = std::move(handler);
    }

private:
    void EnsureDocument();
    bool DoSave(const std::string& path);
    void AddToRecentFileList(const std::string& path);
    std::string DialogFolder() const;

    std::function<std::unique_ptr<CDocument>()> m_makeDocument;
    std::function<CView*(QWidget*)> m_makeView;
    std::string m_filter;
    std::string m_defaultExt;
    size_t m_maxRecent;
    QWidget* m_host = nullptr;
    std::function<std::string()> m_defaultFolder;
    std::string m_lastFolder;
    std::unique_ptr<CDocument> m_document;
    QPointer<CView> m_view;
    std::vector<std::string> m_recent;
    std::function<void(const std::vector<std::string>&)> m_onRecentChanged;
};

} // namespace tw
