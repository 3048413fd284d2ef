// CFileSaveDialog: the market depth export, the shared "CSV Options"
// dialog whose OK asks where the file goes (the save dialog of the chosen
// format, asking before replacing a file when overwriting, taking only an
// existing file when appending) and writes the symbol's bids, asks and
// trades there. It closes as by OK also when the file dialog is
// cancelled. UI thread only.
#pragma once

#include "client_framework/ui/CSVOptionsDlg.h"
#include "market_depth/engine/DepthExport.h"

#include <string>

namespace tw::market_depth {

class CMainFrame;

class CFileSaveDialog final : public CCSVOptionsDlg {
public:
    CFileSaveDialog(CMainFrame& frame, std::string symbol, QWidget* parent = nullptr);
    const std::string& Symbol() const { return m_symbol; }
    // The file written by the last OK; empty when none was.
    const std::string& WrittenPath() const { return m_written; }

protected:
    void OnOK() override;

private:
    CMainFrame& m_frame;
    std::string m_symbol;
    std::string m_written;
};

} // namespace tw::market_depth
