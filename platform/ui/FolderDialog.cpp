/*
 * Runs the folder chooser modally or takes a queued answer's path; either way the result lands in
 * m_folder for GetFolderPath.
 */
#include "platform/ui/FolderDialog.h"

#include <QFileDialog>

namespace tw {

CFolderDialog::CFolderDialog(std::string title, std::string start, QWidget* parent)
    : CCommonDialog(parent), m_caption(std::move(title)), m_start(std::move(start))
{
}

bool CFolderDialog::RunShown()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        m_parent, QString::fromStdString(Title()), QString::fromStdString(m_start), QFileDialog::ShowDirsOnly);
    // Qt returns a null string on cancel; leaving before the assignment keeps the folder from an
    // earlier run.
    if (chosen.isEmpty()) {
        return false;
    }
    m_folder = chosen.toStdString();
    return true;
}

void CFolderDialog::TakeAnswer(const sCommonDialogAnswer& answer) { m_folder = answer.path; }

} // namespace tw
