// The common dialogs: file open and save, colour, font, print and print
// set-up. Each is built with its start values, run with DoModal (kOk or
// kCancel) and read afterwards.
//
// Who answers: an answer queued with QueueCommonDialogAnswer (tests, and
// any run that must not wait for a person) is taken first, logged, and the
// dialog is never shown. Otherwise, with the message-box test switch on,
// the dialog is recorded as a box would be (its title; a file dialog's
// name as the text) and cancelled. Otherwise, without a face (no
// CUiApplication, or a headless one), it is logged and cancelled at once.
// Otherwise the Qt dialog is shown.
// UI thread only.
#pragma once

#include "platform/ColorRef.h"
#include "platform/LogFont.h"

#include <string>
#include <vector>

class QWidget;

namespace tw {

// What a print or print set-up dialog chose. An empty pdfPath prints to the
// printer (printerName, empty for the default one); otherwise to that file.
struct sPrintChoice {
    std::string printerName;
    std::string pdfPath;
    int fromPage = 0; // 0 and 0: all pages
    int toPage = 0;
    int copies = 1;
    bool landscape = false;
};

// A queued answer; only the fields of the dialog kind that takes it count.
struct sCommonDialogAnswer {
    bool ok = true;
    std::string path;   // file dialogs
    COLORREF colour = 0; // colour dialog
    sLogFont font;       // font dialog
    sPrintChoice print;  // print and print set-up dialogs
};

// Answers are taken in the order queued, by whichever dialog runs next.
void QueueCommonDialogAnswer(const sCommonDialogAnswer& answer);
void ClearCommonDialogAnswers();
// Captions of the dialogs run so far in this process, oldest first.
const std::vector<std::string>& CommonDialogLog();

class CCommonDialog {
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    explicit CCommonDialog(QWidget* parent) : m_parent(parent) {}
    virtual ~CCommonDialog() = default;
    CCommonDialog(const CCommonDialog&) = delete;
    CCommonDialog& operator=(const CCommonDialog&) = delete;

    int DoModal();
    void SetTitle(const std::string& title) { m_title = title; }

protected:
    virtual std::string DefaultTitle() const = 0;
    virtual bool RunShown() = 0; // the Qt dialog; true for OK
    virtual void TakeAnswer(const sCommonDialogAnswer& answer) = 0;
    // False when the dialog itself would not have taken the answer (it is
    // then cancelled, as a person could not have chosen it).
    virtual bool AnswerAllowed(const sCommonDialogAnswer& answer) const
    {
        (void)answer;
        return true;
    }
    // The text of the switch's record.
    virtual std::string RecordText() const { return {}; }
    std::string Title() const { return m_title.empty() ? DefaultTitle() : m_title; }

    QWidget* m_parent;

private:
    std::string m_title;
};

class CFileDialog : public CCommonDialog {
public:
    // Flags: a save dialog asks before it replaces a file (the default for
    // save dialogs); a file that must exist cannot be chosen when missing.
    static constexpr unsigned kOverwritePrompt = 0x2;
    static constexpr unsigned kFileMustExist = 0x1000;

    // filter: "Watchlist Files (*.wat)|*.wat|All Files (*.*)|*.*||" pairs of
    // description and patterns. A saved name without an extension gets the
    // default one.
    CFileDialog(bool open, std::string defaultExt, std::string fileName, std::string filter,
                QWidget* parent = nullptr);

    void SetInitialFolder(const std::string& folder) { m_folder = folder; }
    void SetFlags(unsigned flags) { m_flags = flags; }
    unsigned GetFlags() const { return m_flags; }
    std::string GetPathName() const { return m_path; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFolderPath() const;
    // The filter in Qt's form ("Watchlist Files (*.wat);;All Files (*.*)").
    static std::string QtFilter(const std::string& filter);

private:
    std::string DefaultTitle() const override { return m_open ? "Open" : "Save As"; }
    bool RunShown() override;
    void TakeAnswer(const sCommonDialogAnswer& answer) override;
    bool AnswerAllowed(const sCommonDialogAnswer& answer) const override;
    std::string RecordText() const override;
    void SetPath(const std::string& path);

    bool m_open;
    std::string m_defaultExt;
    std::string m_fileName;
    std::string m_filter;
    std::string m_folder;
    std::string m_path;
    unsigned m_flags;
};

class CColorDialog : public CCommonDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, QWidget* parent = nullptr);
    COLORREF GetColor() const { return m_colour; }

private:
    std::string DefaultTitle() const override { return "Color"; }
    bool RunShown() override;
    void TakeAnswer(const sCommonDialogAnswer& answer) override;

    COLORREF m_colour;
};

class CFontDialog : public CCommonDialog {
public:
    explicit CFontDialog(const sLogFont& initial, QWidget* parent = nullptr);
    const sLogFont& GetLogFont() const { return m_font; }

private:
    std::string DefaultTitle() const override { return "Font"; }
    bool RunShown() override;
    void TakeAnswer(const sCommonDialogAnswer& answer) override;

    sLogFont m_font;
};

// Print (setupOnly false: with the page range) or print set-up.
class CPrintDialog : public CCommonDialog {
public:
    explicit CPrintDialog(bool setupOnly = false, QWidget* parent = nullptr);
    void SetPageRange(int minPage, int maxPage);
    const sPrintChoice& GetChoice() const { return m_choice; }

private:
    std::string DefaultTitle() const override { return m_setupOnly ? "Print Setup" : "Print"; }
    bool RunShown() override;
    void TakeAnswer(const sCommonDialogAnswer& answer) override;

    bool m_setupOnly;
    int m_minPage = 1;
    int m_maxPage = 0xFFFF;
    sPrintChoice m_choice;
};

} // namespace tw
