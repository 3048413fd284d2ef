// CCSVOptionsDlg: the export options dialog (dialog 218, "CSV Options"):
// "&Comma delimited" (258) or "&Tab delimited" (259), "&Include column
// names" (262), "&Append" (260) or "&Overwrite" (261). It always opens with
// comma and overwrite, whatever was chosen before, and with the column names
// as StartWithColumnNames set them (off unless set); OK takes the controls
// into the three fields. UI thread only.
#pragma once

#include "platform/ui/Dialog.h"

namespace tw {

class CCSVOptionsDlg : public CDialog {
public:
    static constexpr int kComma = 258;
    static constexpr int kTab = 259;
    static constexpr int kAppend = 260;
    static constexpr int kOverwrite = 261;
    static constexpr int kIncludeNames = 262;

    explicit CCSVOptionsDlg(QWidget* parent = nullptr);
    ~CCSVOptionsDlg() override;

    int WriteMode = -1;         // 0 append, 1 overwrite
    int IncludeColumnNames = 0; // 0 or 1
    int Delimiter = -1;         // 0 comma, 1 tab

    // Whether "&Include column names" is checked when the dialog opens.
    void StartWithColumnNames(bool include) { m_startWithNames = include; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    bool m_startWithNames = false;
};

} // namespace tw
