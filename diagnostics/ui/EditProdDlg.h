// CEditProdDlg: "Edit Product List", the products the end-to-end test can
// start twconnect for. The window of CEditProductsModel: a new name with
// "&Add", the list with "&Edit" and "Delete", the product being edited
// (id and version) with "&Save" and "&Discard", "OK" and "Cancel". No box
// takes more than 259 characters. UI thread only.
#pragma once

#include "diagnostics/engine/ProductList.h"
#include "platform/ui/Dialog.h"

#include <string>

class QGroupBox;

namespace tw {
class CListBox;
}

namespace tw::diagnostics {

class CEditProdDlg : public CDialog {
public:
    enum ControlId {
        kIdAdd = 1003,
        kIdNewName = 1004,
        kIdList = 1010,
        kIdEdit = 1016,
        kIdDiscard = 1021,
        kIdProductId = 1028,
        kIdDelete = 1035,
        kIdVersion = 1037,
        kIdSave = 1038,
        kIdGroup = 1039,
    };

    explicit CEditProdDlg(std::string ownVersion, QWidget* parent = nullptr);

    const CEditProductsModel& Model() const { return m_model; }
    std::string GroupCaption() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;

private:
    void Show();
    void ReadFields();

    CEditProductsModel m_model;
    CListBox* m_list = nullptr;
    QGroupBox* m_group = nullptr;
    bool m_showing = false;
};

} // namespace tw::diagnostics
