// What the report pages share: their layout (a row of buttons above a text
// box, 7 pixels from the page's edges) and the way a report is shown. The
// pages keep their reports with "\r\n" line ends (the texts the procedures
// write); the box shows them with plain newlines.
#pragma once

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QString>
#include <QVBoxLayout>

#include <initializer_list>
#include <string_view>

namespace tw::diagnostics {

inline QString ShownReportText(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.remove(QLatin1Char('\r'));
    return shown;
}

// The page's layout with the top row of widgets (left-aligned) in place.
inline QVBoxLayout* MakePageLayout(QWidget* page, std::initializer_list<QWidget*> topRow)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    for (QWidget* widget : topRow) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    layout->addLayout(row);
    return layout;
}

// A read-only, unwrapped report box filling the rest of the page.
inline QPlainTextEdit* AddReportBox(QWidget* page, QVBoxLayout* layout)
{
    auto* box = new QPlainTextEdit(page);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(box, 1);
    return box;
}

} // namespace tw::diagnostics
