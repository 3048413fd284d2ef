/*
 * Lays out the about box in the constructor and registers the version label under kIdVersionText.
 * OnInitDialog later finds the label by that id and writes the caller's version text into it.
 */
#include "diagnostics/ui/AboutDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace tw::diagnostics {

CAboutDlg::CAboutDlg(std::string versionText, QWidget* parent) : CDialog(parent), m_versionText(std::move(versionText))
{
    SetCaption("About Tidewell Diagnostics Utility");
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* version = new QLabel("Diagnostics Version 1.0", this);
    SetControl(kIdVersionText, version);
    texts->addWidget(version);
    texts->addWidget(new QLabel("Copyright (C) Korvex", this));
    layout->addLayout(texts, 1);
    layout->addWidget(MakeButton(kIdOk, "OK", true), 0, Qt::AlignTop);
    setMinimumSize(360, 100);
}

bool CAboutDlg::OnInitDialog()
{
    // Replaces the text the label was built with, so the constructor's SetControl for this id must
    // have run first.
    SetItemText(kIdVersionText, "Diagnostics " + m_versionText);
    return true;
}

} // namespace tw::diagnostics
