/*
 * Lets the user set the four export options, with each pair of radio buttons and the check box
 * tied by id to a field that RunExportCommand reads after OK.
 */
#include "watchlist/ui/QuoteData.h"

#include "platform/ui/DataExchange.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tw {

CQuoteData::CQuoteData(QWidget* parent) : CDialog(parent)
{
    SetCaption("Quote Data Options");
    auto* layout = new QVBoxLayout(this);
    auto group = [&](const char* title, int firstId, const char* first, int secondId, const char* second) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        // Qt makes radio buttons exclusive among siblings, so giving each pair its own box as
        // parent keeps the three choices independent.
        auto* a = new QRadioButton(first, box);
        auto* b = new QRadioButton(second, box);
        row->addWidget(a);
        row->addWidget(b);
        SetControl(firstId, a);
        SetControl(secondId, b);
        layout->addWidget(box);
        return box;
    };
    group("Export", kIdData, "Data", kIdFormulas, "DDE Formulas");
    QGroupBox* format = group("Quote Format Options", kIdComma, "Comma Delimited", kIdTab, "Tab Delimited");
    auto* headers = new QCheckBox("Use Column Headers", format);
    format->layout()->addWidget(headers);
    SetControl(kIdHeaders, headers);
    group("File Options", kIdAppend, "Append", kIdOverwrite, "Overwrite");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);
}

bool CQuoteData::OnInitDialog()
{
    UpdateData(false);
    return true;
}

// Each radio field holds the position of the checked id in its list: Append, Comma and Data are 0;
// Overwrite, Tab and Formulas are 1. RunExportCommand tests for 1, so the order of the ids must
// stay.
void CQuoteData::DoDataExchange(CDataExchange& dx)
{
    DDX_Radio(dx, {kIdAppend, kIdOverwrite}, options.fileMode);
    DDX_Radio(dx, {kIdComma, kIdTab}, options.delimiter);
    DDX_Check(dx, kIdHeaders, options.columnHeaders);
    DDX_Radio(dx, {kIdData, kIdFormulas}, options.exportKind);
}

} // namespace tw
