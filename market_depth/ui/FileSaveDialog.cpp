/*
 * Turns the CSV options dialog's choices into one depth export. OnOK reads the controls, runs the
 * file dialog, hands path and options to WriteDepthExport and keeps the path only when that
 * reports success.
 */
#include "market_depth/ui/FileSaveDialog.h"

#include "market_depth/engine/MainFrame.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiMessageBox.h"

namespace tw::market_depth {

CFileSaveDialog::CFileSaveDialog(CMainFrame& frame, std::string symbol, QWidget* parent)
    : CCSVOptionsDlg(parent), m_frame(frame), m_symbol(std::move(symbol))
{
}

void CFileSaveDialog::OnOK()
{
    // A failed read leaves the dialog open and the path of an earlier export untouched.
    if (!UpdateData(true)) {
        return;
    }
    m_written.clear();
    // Delimiter 1 means tab and WriteMode 0 means append; other values fall to the opposite
    // choice.
    const bool tab = Delimiter == 1;
    const bool append = WriteMode == 0;
    CFileDialog save(false, ExportExtension(tab), ExportFileName(m_symbol, tab), ExportFilter(tab), this);
    save.SetTitle(ExportDialogTitle(tab));
    save.SetFlags(append ? CFileDialog::kFileMustExist : CFileDialog::kOverwritePrompt);
    if (save.DoModal() == CCommonDialog::kOk) {
        sDepthExport options;
        options.tab = tab;
        options.append = append;
        options.includeNames = IncludeColumnNames != 0;
        switch (WriteDepthExport(save.GetPathName(), m_symbol, m_frame.Sources(), options)) {
        case ExportResult::Written: m_written = save.GetPathName(); break;
        case ExportResult::OpenFailed: m_frame.MessageBox(kExportOpenFailedText, m_frame.BoxCaption(), mb::kOk); break;
        case ExportResult::WriteFailed:
            m_frame.MessageBox(kExportWriteFailedText, m_frame.BoxCaption(), mb::kOk);
            break;
        }
    }
    // Reached after a failed export too, so callers learn the outcome from WrittenPath, not from
    // the dialog's result.
    EndDialog(kIdOk);
}

} // namespace tw::market_depth
