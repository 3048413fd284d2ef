/*
 * Builds the CSV export dialog and carries its choices between the public fields and the controls.
 * The constructor registers each control under its id, which DoDataExchange then uses to reach it.
 * OnInitDialog resets the fields first and shows them afterwards, so values an owner puts there
 * before opening are overwritten.
 */
#include "client_framework/ui/CSVOptionsDlg.h"

#include "platform/ui/DataExchange.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tw {

CCSVOptionsDlg::CCSVOptionsDlg(QWidget* parent) : CDialog(parent)
{
    SetCaption("CSV Options");
    auto* layout = new QVBoxLayout(this);
    // Radio buttons exclude each other within one parent widget, so the delimiter and the write
    // mode need separate group boxes.
    auto* format = new QGroupBox("File format options...", this);
    auto* formatRows = new QVBoxLayout(format);
    auto add = [this](QVBoxLayout* rows, int id, QAbstractButton* button) {
        rows->addWidget(button);
        SetControl(id, button);
    };
    add(formatRows, kComma, new QRadioButton("&Comma delimited", format));
    add(formatRows, kTab, new QRadioButton("&Tab delimited", format));
    add(formatRows, kIncludeNames, new QCheckBox("&Include column names", format));
    layout->addWidget(format);
    auto* write = new QGroupBox("File write options...", this);
    auto* writeRows = new QVBoxLayout(write);
    add(writeRows, kAppend, new QRadioButton("&Append", write));
    add(writeRows, kOverwrite, new QRadioButton("&Overwrite", write));
    layout->addWidget(write);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);
}

CCSVOptionsDlg::~CCSVOptionsDlg() = default;

bool CCSVOptionsDlg::OnInitDialog()
{
    if (parentWidget() != nullptr) {
        adjustSize();
        // The size must be settled before this line, as rect() supplies half of it: a 300 by 200
        // dialog over a centre of (500, 400) goes to (351, 301).
        move(parentWidget()->geometry().center() - rect().center());
    }
    // No memory of earlier choices but the one the owner keeps.
    WriteMode = 1;
    IncludeColumnNames = m_startWithNames ? 1 : 0;
    Delimiter = 0;
    UpdateData(false);
    return true;
}

void CCSVOptionsDlg::DoDataExchange(CDataExchange& dx)
{
    // The place of an id in the list is the field's value, so swapping kComma and kTab would swap
    // the meaning of 0 and 1.
    DDX_Radio(dx, {kComma, kTab}, Delimiter);
    DDX_Check(dx, kIncludeNames, IncludeColumnNames);
    DDX_Radio(dx, {kAppend, kOverwrite}, WriteMode);
}

} // namespace tw
