// CAddNewWorkspace: "Add New Workspace", where the user names the workspace
// that "&Save Current As..." creates: "&Name:" and its edit box (251, at
// most 255 characters, empty at the start), OK (the default button) and
// Cancel. Name() is the text typed; the caller decides what an empty name
// means.
//
// Modal (exec); UI thread only.
#pragma once

#include "platform/ui/UiDialog.h"

namespace tw {

class CAddNewWorkspace : public CUiDialog {
public:
    enum : int { kOk = 1, kCancel = 2, IDC_NAME = 251 };
    static constexpr int kMaxName = 255;

    explicit CAddNewWorkspace(QWidget* parent = nullptr);
    ~CAddNewWorkspace() override;

    std::string Name() const { return ItemText(IDC_NAME); }
};

} // namespace tw
