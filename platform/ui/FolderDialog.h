// CFolderDialog: choosing a folder, the stand-in for the shell's folder
// browser (file-system folders only). A common dialog in every other way
// (CommonDialogs.h): a queued answer's path is taken first, the record
// switch records and cancels it, without a face it is cancelled. The
// chosen folder is an existing one, given by its absolute path.
#pragma once

#include "platform/ui/CommonDialogs.h"

#include <string>

namespace tw {

class CFolderDialog : public CCommonDialog {
public:
    // title: shown over the folders; start: the folder shown first.
    CFolderDialog(std::string title, std::string start = {}, QWidget* parent = nullptr);

    const std::string& GetFolderPath() const { return m_folder; }

private:
    std::string DefaultTitle() const override { return m_caption; }
    bool RunShown() override;
    void TakeAnswer(const sCommonDialogAnswer& answer) override;
    std::string RecordText() const override { return m_start; }

    std::string m_caption;
    std::string m_start;
    std::string m_folder;
};

} // namespace tw
