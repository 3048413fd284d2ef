/*
 * Runs the file, colour, font and print dialogs through one sequence in DoModal, which settles
 * whether a queued answer, the message box recorder, the lack of a display or the user decides the
 * outcome. Each dialog supplies the steps that differ: showing the Qt dialog, or taking over a
 * queued answer. Both store the result in the dialog object, to be read after kOk. The answer
 * queue and the title log are shared by all dialogs in the process.
 */
#include "platform/ui/CommonDialogs.h"

#include "platform/Registry.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/UiMessageBox.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <spdlog/spdlog.h>

#include <deque>
#include <filesystem>
#include <vector>

namespace tw {

namespace {

std::deque<sCommonDialogAnswer>& Answers()
{
    static std::deque<sCommonDialogAnswer> answers;
    return answers;
}

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

} // namespace

void QueueCommonDialogAnswer(const sCommonDialogAnswer& answer)
{
    Answers().push_back(answer);
}

void ClearCommonDialogAnswers()
{
    Answers().clear();
}

// Refers to the live log, so later dialogs add to what the caller sees.
const std::vector<std::string>& CommonDialogLog()
{
    return Log();
}

int CCommonDialog::DoModal()
{
    CRegSave::Pause pause; // nothing keeps the settings store locked while the user chooses
    const std::string title = Title();
    // Logged before the outcome is known, so cancelled dialogs appear too.
    Log().push_back(title);
    if (!Answers().empty()) {
        // Copied, because pop_front destroys the element that front refers to. Answers go to
        // whichever dialog runs next, whatever its kind, and one that is refused below is used up
        // as well.
        const sCommonDialogAnswer answer = Answers().front();
        Answers().pop_front();
        spdlog::info("Dialog '{}' answered by the queued answer: {}", title, answer.ok ? "OK" : "Cancel");
        if (!answer.ok) {
            return kCancel;
        }
        if (!AnswerAllowed(answer)) {
            spdlog::info("Dialog '{}' cannot take the queued answer, cancelled", title);
            return kCancel;
        }
        TakeAnswer(answer);
        return kOk;
    }
    // The test switch of message boxes answers these too: recorded, cancelled.
    if (RecordMessageBox(RecordText(), title)) {
        spdlog::info("Dialog '{}' recorded, cancelled", title);
        return kCancel;
    }
    if (!CUiApplication::Active() || CUiApplication::Headless()) {
        spdlog::info("Dialog '{}' not shown (no display), cancelled", title);
        return kCancel;
    }
    return RunShown() ? kOk : kCancel;
}

CFileDialog::CFileDialog(bool open, std::string defaultExt, std::string fileName, std::string filter,
                         QWidget* parent)
    : CCommonDialog(parent), m_open(open), m_defaultExt(std::move(defaultExt)), m_fileName(std::move(fileName)),
      m_filter(std::move(filter)), m_flags(open ? 0u : kOverwritePrompt)
{
}

// Turns "Text (*.txt)|*.txt;*.log|All|*.*||" into "Text (*.txt *.log);;All (*.*)". Pieces are read
// in pairs of label and patterns, and a label without patterns at the end is dropped. A label's
// own text from its first parenthesis on is replaced by the real patterns.
std::string CFileDialog::QtFilter(const std::string& filter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t bar = filter.find('|', start);
        const size_t end = bar == std::string::npos ? filter.size() : bar;
        pieces.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::string result;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        if (pieces[i].empty()) {
            break; // the "||" end
        }
        std::string patterns = pieces[i + 1];
        for (char& c : patterns) {
            if (c == ';') {
                c = ' ';
            }
        }
        if (!result.empty()) {
            result += ";;";
        }
        // Qt reads the patterns from the last parentheses of the entry.
        result += pieces[i].find('(') == std::string::npos ? pieces[i] + " (" + patterns + ")"
                                                           : pieces[i].substr(0, pieces[i].find('(')) + "(" +
                                                                 patterns + ")";
    }
    return result;
}

std::string CFileDialog::RecordText() const
{
    return m_fileName;
}

void CFileDialog::SetPath(const std::string& path)
{
    m_path = path;
    // Only a save path gains the default extension, and only if it has none: with "csv", "out"
    // becomes "out.csv" and "out.txt" stays. The extension is given without its dot, which is
    // added here.
    if (!m_open && !m_defaultExt.empty() && !path.empty() && std::filesystem::path(path).extension().empty()) {
        m_path += "." + m_defaultExt;
    }
}

bool CFileDialog::RunShown()
{
    const QString title = QString::fromStdString(Title());
    // Joining with an absolute file name discards the folder, so such a name decides the starting
    // place alone.
    const QString start =
        QString::fromStdString((std::filesystem::path(m_folder) / std::filesystem::path(m_fileName)).string());
    QFileDialog dialog(m_parent, title, start, QString::fromStdString(QtFilter(m_filter)));
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode((m_open || (m_flags & kFileMustExist) != 0) ? QFileDialog::ExistingFile
                                                                   : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told otherwise, so a cleared kOverwritePrompt has to be
    // passed on as this option.
    if (!m_open && (m_flags & kOverwritePrompt) == 0) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    SetPath(dialog.selectedFiles().front().toStdString());
    return true;
}

bool CFileDialog::AnswerAllowed(const sCommonDialogAnswer& answer) const
{
    // With an error code the check returns false for a path that can't be examined, where the
    // other overload would throw and escape from DoModal.
    std::error_code ignored;
    return (m_flags & kFileMustExist) == 0 || std::filesystem::is_regular_file(answer.path, ignored);
}

void CFileDialog::TakeAnswer(const sCommonDialogAnswer& answer)
{
    SetPath(answer.path);
}

std::string CFileDialog::GetFileName() const
{
    return std::filesystem::path(m_path).filename().string();
}

std::string CFileDialog::GetFileExt() const
{
    const std::string ext = std::filesystem::path(m_path).extension().string();
    // The path library's extension includes the dot, so ".csv" becomes "csv". An empty one is
    // returned as it is, since substr(1) on an empty string throws.
    return ext.empty() ? ext : ext.substr(1);
}

std::string CFileDialog::GetFolderPath() const
{
    return std::filesystem::path(m_path).parent_path().string();
}

CColorDialog::CColorDialog(COLORREF initial, QWidget* parent) : CCommonDialog(parent), m_colour(initial)
{
}

bool CColorDialog::RunShown()
{
    const QColor chosen = QColorDialog::getColor(ToQColor(m_colour), m_parent, QString::fromStdString(Title()));
    // Qt reports a cancelled colour dialog by an invalid colour; leaving here keeps the earlier
    // one.
    if (!chosen.isValid()) {
        return false;
    }
    m_colour = FromQColor(chosen);
    return true;
}

void CColorDialog::TakeAnswer(const sCommonDialogAnswer& answer)
{
    m_colour = answer.colour & 0x00FFFFFFu;
}

CFontDialog::CFontDialog(const sLogFont& initial, QWidget* parent) : CCommonDialog(parent), m_font(initial)
{
}

bool CFontDialog::RunShown()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(m_font), m_parent, QString::fromStdString(Title()));
    // On cancel getFont returns the initial font, so only ok tells the outcome. Skipping the
    // assignment also spares m_font a needless conversion through QFont and back.
    if (ok) {
        m_font = FromQFont(chosen);
    }
    return ok;
}

void CFontDialog::TakeAnswer(const sCommonDialogAnswer& answer)
{
    m_font = answer.font;
    m_font.SetFaceName(answer.font.lfFaceName);
}

CPrintDialog::CPrintDialog(bool setupOnly, QWidget* parent) : CCommonDialog(parent), m_setupOnly(setupOnly)
{
}

// The limits reach only the print dialog; the page setup dialog ignores them and a queued answer
// isn't checked against them.
void CPrintDialog::SetPageRange(int minPage, int maxPage)
{
    m_minPage = minPage;
    m_maxPage = maxPage;
}

bool CPrintDialog::RunShown()
{
    // The printer lives only for this call and carries the dialog's settings; what the caller
    // needs is copied to m_choice after acceptance, so a cancel leaves m_choice unchanged.
    QPrinter printer(QPrinter::HighResolution);
    bool ok = false;
    if (m_setupOnly) {
        QPageSetupDialog dialog(&printer, m_parent);
        dialog.setWindowTitle(QString::fromStdString(Title()));
        ok = dialog.exec() == QDialog::Accepted;
    } else {
        QPrintDialog dialog(&printer, m_parent);
        dialog.setWindowTitle(QString::fromStdString(Title()));
        dialog.setMinMax(m_minPage, m_maxPage);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok) {
        return false;
    }
    m_choice.printerName = printer.printerName().toStdString();
    // The path is filled only for PDF output; otherwise it is emptied, which also clears one left
    // by an earlier run.
    m_choice.pdfPath = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName().toStdString() : "";
    m_choice.copies = printer.copyCount();
    m_choice.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    // Without a chosen page range the from and to pages keep their previous values.
    if (printer.printRange() == QPrinter::PageRange) {
        m_choice.fromPage = printer.fromPage();
        m_choice.toPage = printer.toPage();
    }
    return true;
}

void CPrintDialog::TakeAnswer(const sCommonDialogAnswer& answer)
{
    // Replaces the whole choice, page range included, whereas a shown dialog fills it field by
    // field.
    m_choice = answer.print;
}

} // namespace tw
