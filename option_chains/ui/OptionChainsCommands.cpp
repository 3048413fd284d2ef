// The option chains view's commands: chain criteria, settings, filter,
// sort, print, the greeks calculator and the export to a delimited file.
// Each runs its dialog and hands the answer to the engine or the grids.
#include "option_chains/ui/OptionChainsFormView.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "option_chains/engine/ChainExport.h"
#include "option_chains/ui/ChainFilterDlg.h"
#include "option_chains/ui/CriteriaDialog.h"
#include "option_chains/ui/GreeksCalcDlg.h"
#include "option_chains/ui/SettingsPropSheet.h"
#include "option_chains/ui/SortSelectionDlg.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/UiMessageBox.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>

namespace tw {

void COptionChainsFormView::ShowMessage(const std::string& text)
{
    UiMessageBox(text, m_frame.GetProductTitle(), mb::kOk);
}

// Ids that are not listed are ignored without a message.
void COptionChainsFormView::OnMenuCommand(uint32_t id)
{
    switch (id) {
    case ID_MENU_GREEKS_CALCULATOR:
        OnGreeksCalculator();
        break;
    case ID_MENU_CHAINS_CRITERIA:
        OnChainsCriteria();
        break;
    case ID_MENU_SETTINGS:
        OnSettings();
        break;
    case ID_MENU_AUTOSIZE:
        OnAutoSizeCommand();
        break;
    case ID_MENU_FILTER:
        OnFilterLists();
        break;
    case ID_MENU_UNDO_FILTER:
        OnUndoFiltering();
        break;
    case ID_MENU_SORT_LISTS:
        OnSortLists();
        break;
    case ID_MENU_HIDE_ROWS:
        OnHideSelectedRows();
        break;
    case ID_MENU_PRINT:
        OnPrintGrids();
        break;
    case ID_MENU_SAVE:
        OnSaveToFile();
        break;
    default:
        break;
    }
}

// The dialog has already saved the new criteria when it returns kIdOk, so nothing is passed on
// here; this method drops the old chain and prepares the grids for the next one.
void COptionChainsFormView::OnChainsCriteria()
{
    CCriteriaDialog dialog(this);
    if (dialog.DoModal() != CDialog::kIdOk) {
        return;
    }
    // The old contracts go first and both grids are repainted, so no rows of the former criteria
    // remain on screen while the new chain is on its way.
    m_engine->ClearChain();
    m_calls->Invalidate();
    m_puts->Invalidate();
    m_engine->UpdateStatusPanes(std::string());
    // The old chain's watches end before the new request at the bottom; in the reverse order this
    // call could also drop what that request had set up.
    m_engine->UnwatchAll();
    // The widths are loaded before the columns are applied, so that the grids receive the loaded
    // ones.
    m_engine->LoadColumnWidths();
    m_engine->ApplyColumnsToGrids();
    ApplyGridAppearance();
    ApplySecurityTypeLayout();
    RelayOut();
    // The request comes last, when columns, fonts and layout are ready for the rows it brings.
    m_engine->RequestChain();
}

void COptionChainsFormView::OnSettings()
{
    // The sheet's OK and what is written here from it are one save.
    WriteSettingsToldByStore([&] {
        SettingsStore& s = SettingsStore::Instance();
        CSettingsPropSheet sheet(this);
        CGeneralPage& general = sheet.General();
        general.FaceName = s.GetString("FontFace");
        general.Bold = s.GetInt("FontBold");
        general.Italic = s.GetInt("FontItalic");
        general.Underline = s.GetInt("FontUnderline");
        general.StrikeOut = s.GetInt("FontStrikeOut");
        general.Size = s.GetInt("FontSize");
        general.DisplayDecimal = s.GetInt("DisplayDecimal");
        general.FrozenCols = fmt::format("{}", s.GetInt("NumberOfFrozenCols"));
        for (size_t i = 0; i < 4; ++i) {
            general.Colors[i] = s.GetColor(CGeneralPage::kColorKeys[i]);
        }
        CColumnsDlg& columns = sheet.Columns();
        const std::vector<std::string>& list = m_engine->ColumnList();
        // The stored list holds all columns, and the count splits it: with 12 columns and a count
        // of 5, the first five are displayed and the other seven are available.
        for (size_t p = 0; p < list.size(); ++p) {
            (static_cast<int>(p) < s.GetInt("NumVisibleCallsPutsCols") ? columns.DisplayedColumns
                                                                        : columns.AvailableColumns)
                .push_back(list[p]);
        }
        // A cancelled sheet leaves before the first setting is written, so settings and grids stay
        // as they were.
        if (sheet.DoModal() != CDialog::kIdOk) {
            return true;
        }
        // The columns shown: the first "NumVisibleCallsPutsCols" of the list.
        const auto shownColumns = [&] {
            const std::vector<std::string>& list = m_engine->ColumnList();
            // The count is clamped to the list's size, because an end iterator past the list would
            // be undefined behavior. A negative count gives no columns.
            const auto count = static_cast<size_t>(std::clamp(s.GetInt("NumVisibleCallsPutsCols"), 0,
                                                              static_cast<int>(list.size())));
            return std::vector<std::string>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
        };
        // Taken before anything is written and compared further down, once the lists have been
        // reloaded; taken any later, it could no longer show what changed.
        const std::vector<std::string> shownBefore = shownColumns();
        s.SetString("FontFace", general.FaceName);
        s.SetInt("FontBold", general.Bold);
        s.SetInt("FontItalic", general.Italic);
        s.SetInt("FontUnderline", general.Underline);
        s.SetInt("FontStrikeOut", general.StrikeOut);
        s.SetInt("FontSize", general.Size);
        s.SetInt("DisplayDecimal", general.DisplayDecimal);
        // atoi turns a text without a leading number into 0, which means no frozen columns.
        s.SetInt("NumberOfFrozenCols", std::atoi(general.FrozenCols.c_str()));
        for (size_t i = 0; i < 4; ++i) {
            s.SetColor(CGeneralPage::kColorKeys[i], general.Colors[i]);
        }
        // Displayed columns go in front and available ones behind, the layout that the count
        // relies on. Displaying Last and Strike with Bid available stores "Last,Strike,Bid" and a
        // count of 2.
        std::vector<std::string> order = columns.DisplayedColumns;
        order.insert(order.end(), columns.AvailableColumns.begin(), columns.AvailableColumns.end());
        s.SetInt("NumVisibleCallsPutsCols", static_cast<int>(columns.DisplayedColumns.size()));
        s.SetString("CallsPutsColumnList", fmt::format("{}", fmt::join(order, ",")));
        // The engine rereads its lists only after the settings are written. The column indexes
        // depend on those lists and the headers on both, so these three calls keep this order.
        m_engine->LoadViewLists();
        m_engine->MapColumnIndexes();
        ShowHeaders();
        // Every shown column starts at the default width before the auto-size.
        m_engine->ColumnWidths().clear();
        // Columns that moved are the program's again; otherwise the user's widths
        // stay. The program's are fitted anew to what they hold (the font may
        // have changed).
        if (shownColumns() != shownBefore) {
            // The order or number of shown columns has changed, so widths kept by position would
            // land on the wrong columns; both records start afresh.
            m_fit.Reset(m_calls->GetColumnCount());
            m_userWidths.clear();
        } else {
            m_fit.ForgetMeasures();
        }
        m_engine->ApplyColumnsToGrids();
        // The font is applied before the sizing below, since the width a text needs depends on it.
        ApplyGridAppearance();
        AutoSizeGrids();
        RefitColumns();
        RelayOut();
        m_engine->RequestChain();
        return true;
    });
}

void COptionChainsFormView::OnFilterLists()
{
    // The dialog opens with the filter now in force and the last used targets, so confirming it
    // unchanged applies the same conditions again.
    CFilterSearchDlg dialog(chains::FilterDialogBuild(), this);
    dialog.FilterColumns = m_engine->ColumnList();
    dialog.ApplyToCalls = SettingsStore::Instance().GetInt("FilterCallsChkVal");
    dialog.ApplyToPuts = SettingsStore::Instance().GetInt("FilterPutsChkVal");
    dialog.MatchAll = SettingsStore::Instance().GetInt("FilterANDVal");
    const sChainFilter current = m_engine->Filter();
    dialog.ConditionColumns = current.columns;
    // The filter keeps its operators as texts while the dialog works with list indexes, so they
    // are converted on the way in and again on the way out.
    dialog.ConditionOperators = FilterOperatorIndexes(current.operators);
    dialog.ConditionValues = current.values;
    if (dialog.DoModal() != CDialog::kIdOk) {
        return;
    }
    sChainFilter filter{dialog.ConditionColumns, FilterOperatorTexts(dialog.ConditionOperators), dialog.ConditionValues,
                        dialog.MatchAll == 1};
    // The dialog's check values are ints; only 1 counts as ticked.
    m_engine->ApplyFilterLists(filter, dialog.ApplyToCalls == 1, dialog.ApplyToPuts == 1);
}

void COptionChainsFormView::OnHideSelectedRows()
{
    // The context flags tell which grid the menu was opened on. With neither set there is no grid
    // to take a selection from, and nothing happens.
    if (!m_bContextOnCalls && !m_bContextOnPuts) {
        return;
    }
    // Calls win if both flags are set, and HideRows gets the same flag, so the range and the side
    // it applies to always match.
    const CCellRange range = (m_bContextOnCalls ? m_calls : m_puts)->GetSelectedRange();
    m_engine->HideRows(m_bContextOnCalls, range.minRow, range.maxRow);
}

void COptionChainsFormView::OnSortLists()
{
    CSortSelectionDlg dialog(this);
    dialog.OfferedColumns = m_engine->ColumnList();
    dialog.ApplyToCalls = SettingsStore::Instance().GetInt("SortApplyToCalls");
    dialog.ApplyToPuts = SettingsStore::Instance().GetInt("SortApplyToPuts");
    // The current sort order fills the dialog, so the user edits it instead of starting from
    // nothing.
    dialog.SortColumns = m_engine->Sorting().Columns();
    dialog.SortOrders = m_engine->Sorting().Orders();
    if (dialog.DoModal() != CDialog::kIdOk) {
        return;
    }
    m_engine->ApplySortLists(dialog.SortColumns, dialog.SortOrders, dialog.ApplyToCalls == 1,
                             dialog.ApplyToPuts == 1);
}

void COptionChainsFormView::OnPrintGrids()
{
    // A grid with fewer than two rows counts as empty. One filled grid is enough to go on to the
    // printer dialog.
    if (m_calls->GetRowCount() < 2 && m_puts->GetRowCount() < 2) {
        ShowMessage("The grids are empty.");
        return;
    }
    CPrintDialog printer(false, this);
    if (printer.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const std::string title = GetPrintTitle();
    const std::string type = SettingsStore::Instance().GetString("SecurityType");
    const bool calls = SettingsStore::Instance().GetInt("DisplayCallsGrid") == 1;
    const bool puts = SettingsStore::Instance().GetInt("DisplayPutsGrid") == 1;
    std::vector<CChainGridsPrintout::sPart> parts;
    // Futures and spreads use the calls grid alone, whatever the display settings say. The option
    // types print each grid that is switched on, calls first.
    if (type == "f" || type == "fs") {
        parts.push_back({m_calls, CChainGridsPrintout::CallsTitle(title, type)});
    } else if (type == "o" || type == "fo") {
        if (calls) {
            parts.push_back({m_calls, CChainGridsPrintout::CallsTitle(title, type)});
        }
        if (puts) {
            parts.push_back({m_puts, CChainGridsPrintout::PutsTitle(title)});
        }
    }
    // Reached with both grids switched off or with a security type outside these four; no print
    // job is started.
    if (parts.empty()) {
        return;
    }
    // Declared before the job, so the printout outlives it.
    CChainGridsPrintout printout(std::move(parts));
    CPrintJob job(printer.GetChoice(), title);
    job.PrintDocument(printout);
}

void COptionChainsFormView::OnGreeksCalculator()
{
    if (!m_bContextOnCalls && !m_bContextOnPuts) {
        return;
    }
    CCallsGrid& grid = m_bContextOnCalls ? *m_calls : *m_puts;
    // Comparing addresses tells whether the chosen grid is the puts grid. The context row is
    // passed on unchecked because OpenGreeksCalculator checks it.
    OpenGreeksCalculator(grid, m_engine->Columns(), m_nContextRow, &grid == m_puts);
}

void COptionChainsFormView::OpenGreeksCalculator(CCallsGrid& grid, ChainColumns columns, int row, bool isPut)
{
    // Rows are counted from 1 here; a row outside the grid opens no calculator.
    if (row < 1 || row > grid.GetRowCount()) {
        return;
    }
    SettingsStore& s = SettingsStore::Instance();
    // Parses the cell and formats it again, so the calculator gets the price in PriceText's own
    // form, the class that will parse it there.
    auto reformat = [&](ChainColumn column) {
        PriceText price;
        price.Parse(grid.GetItemText(row, columns[column]));
        return price.Format();
    };
    // Not deleted here: the calculator frees itself when it is closed. A new one is made for each
    // call, so several options can be compared side by side.
    auto* calculator = new CGreeksCalcDlg(s.GetString("GreeksModel"));
    calculator->m_strStockPrice = m_engine->Underlying().Last().Format();
    calculator->m_strStrikePrice = reformat(ChainColumn::Strike);
    calculator->m_strOptionPrice = reformat(ChainColumn::Last);
    calculator->m_strInterestRate = fmt::format("{:.4f}", s.GetDouble("GreeksInterestRate"));
    // Four decimals matter here: a setting of zero becomes "0.0000", which the calculator treats
    // as a volatility not yet entered.
    calculator->m_strVolatility = fmt::format("{:.4f}", s.GetDouble("GreeksHistoricalVolatility"));
    calculator->m_strDays = grid.GetItemText(row, columns[ChainColumn::DaysToExp]);
    calculator->m_bPut = isPut;
    calculator->m_b365Days = s.GetInt("Greeks365DaysInYear") == 1;
    calculator->m_bAmerican = s.GetInt("GreeksUseAmericanStyle") == 1;
    // Creation comes last, since the dialog copies its members into the controls as it starts;
    // values set afterwards would not be seen.
    calculator->Create(false);
}

void COptionChainsFormView::OnSaveToFile()
{
    CCSVOptionsDlg options(this);
    // A chain file is read by programs that want the names: on at first,
    // then as the user last chose.
    options.StartWithColumnNames(SettingsStore::Instance().GetBool("CSVIncludeColumnNames"));
    if (options.DoModal() != CDialog::kIdOk) {
        return;
    }
    // Remembered as soon as the options are confirmed, even if the user then cancels the choice of
    // file.
    SettingsStore::Instance().SetBool("CSVIncludeColumnNames", options.IncludeColumnNames == 1);
    sChainExportOptions chosen;
    // The dialog's answers are positions: delimiter 1 is the tab and any other means commas, while
    // write mode 0 appends to the file.
    chosen.tab = options.Delimiter == 1;
    chosen.append = options.WriteMode == 0;
    chosen.includeNames = options.IncludeColumnNames == 1;
    const std::string name =
        DefaultChainExportName(SettingsStore::Instance().GetString("CurrentSymbol"), *m_callsView, *m_putsView, chosen.tab);
    // The chosen delimiter decides the default extension and which file type is listed first.
    // Picking the other type in this dialog does not change the delimiter.
    CFileDialog file(false, chosen.tab ? "txt" : "csv", name,
                     chosen.tab ? "Text files (*.txt)|*.txt|Comma Delimited files (*.csv)|*.csv||"
                                : "Comma Delimited files (*.csv)|*.csv|Text files (*.txt)|*.txt||",
                     this);
    file.SetTitle(chosen.tab ? "Where do you want tab delimited file saved ?"
                             : "Where do you want comma delimited file saved ?");
    if (file.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const ChainExportResult result =
        WriteChainExport(file.GetPathName(), chosen, m_engine->ColumnList(),
                         SettingsStore::Instance().GetInt("NumVisibleCallsPutsCols"), *m_callsView, *m_putsView);
    // Failures interrupt with a message box, one for a file that cannot be opened and one for a
    // failed write; success is only noted in the status bar.
    if (result == ChainExportResult::kOpenFailed) {
        ShowMessage("Could not create Comma Delimited file.");
    } else if (result == ChainExportResult::kWriteFailed) {
        ShowMessage("Error creating Comma Delimited file.");
    } else {
        m_frame.SetStatusText("Delimited file saved", ID_CHAIN_STATUS_PANE);
    }
}

} // namespace tw
