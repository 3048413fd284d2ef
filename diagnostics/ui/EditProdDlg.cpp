/*
 * Puts a window on the product list model, which holds the entries, the selection and the product
 * being edited. A command changes the model first and then redraws every control from it through
 * Show, so no control has to be updated by hand. Text goes the other way only when asked for: the
 * new name on Add, the id and version on Save.
 */
#include "diagnostics/ui/EditProdDlg.h"

#include "platform/ui/ListBox.h"
#include "platform/ui/UiMessageBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tw::diagnostics {

namespace {

// Limits what can be typed to the longest text the product store takes.
QLineEdit* MakeEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(static_cast<int>(CProductStore::kMaxText));
    return edit;
}

} // namespace

CEditProdDlg::CEditProdDlg(std::string ownVersion, QWidget* parent) : CDialog(parent), m_model(std::move(ownVersion))
{
    SetCaption("Edit Product List");
    auto* layout = new QVBoxLayout(this);
    auto* add = new QHBoxLayout();
    auto* newName = MakeEdit(this);
    SetControl(kIdNewName, newName);
    add->addWidget(newName, 1);
    add->addWidget(MakeButton(kIdAdd, "&Add"));
    layout->addLayout(add);
    // Add follows the name box: it is enabled while there is text and disabled as soon as the box
    // is empty, also when OnCommand empties it.
    QObject::connect(newName, &QLineEdit::textChanged, this,
                     [this](const QString& text) { EnableItem(kIdAdd, !text.isEmpty()); });

    auto* middle = new QHBoxLayout();
    m_list = new CListBox(false, this);
    SetControl(kIdList, m_list);
    middle->addWidget(m_list, 1);
    auto* listButtons = new QVBoxLayout();
    listButtons->addWidget(MakeButton(kIdEdit, "&Edit"));
    listButtons->addWidget(MakeButton(kIdDelete, "Delete"));
    listButtons->addStretch();
    middle->addLayout(listButtons);
    layout->addLayout(middle, 1);
    // Show refills the list and sets its selection, which can call this handler again. The
    // m_showing test stops that from selecting in the model and redrawing in a circle. A negative
    // index means that no row is selected.
    m_list->SetSelChangeHandler([this] {
        if (!m_showing && m_list->GetCurSel() >= 0) {
            m_model.Select(m_list->GetCurSel());
            Show();
        }
    });

    m_group = new QGroupBox(QString::fromUtf8(CEditProductsModel::kNoProductCaption.data()), this);
    SetControl(kIdGroup, m_group);
    auto* fields = new QGridLayout(m_group);
    fields->addWidget(new QLabel("Product:", m_group), 0, 0);
    auto* id = MakeEdit(m_group);
    SetControl(kIdProductId, id);
    fields->addWidget(id, 0, 1);
    fields->addWidget(new QLabel("Version:", m_group), 1, 0);
    auto* version = MakeEdit(m_group);
    SetControl(kIdVersion, version);
    fields->addWidget(version, 1, 1);
    auto* groupButtons = new QHBoxLayout();
    groupButtons->addStretch();
    auto* save = MakeButton(kIdSave, "&Save");
    // Save and Discard become children of the group, so disabling the group in Show disables them
    // along with the fields.
    save->setParent(m_group);
    groupButtons->addWidget(save);
    auto* discard = MakeButton(kIdDiscard, "&Discard");
    discard->setParent(m_group);
    groupButtons->addWidget(discard);
    fields->addLayout(groupButtons, 2, 0, 1, 2);
    layout->addWidget(m_group);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);
    resize(420, 380);
}

// The model is loaded before the first Show, which draws from it. Add is disabled here because the
// empty name box has not yet sent a text change.
bool CEditProdDlg::OnInitDialog()
{
    m_model.Load();
    EnableItem(kIdAdd, false);
    Show();
    return true;
}

std::string CEditProdDlg::GroupCaption() const { return m_group->title().toStdString(); }

// Redraws the whole window from the model. Text in the id and version boxes is replaced by the
// model's, so anything typed there is lost unless ReadFields took it first.
void CEditProdDlg::Show()
{
    m_showing = true;
    m_list->ResetContent();
    for (const std::string& entry : m_model.Entries()) {
        m_list->AddString(entry);
    }
    m_list->SetCurSel(m_model.Selection());
    m_list->setEnabled(m_model.ListEnabled());
    EnableItem(kIdEdit, m_model.CanEditSelection());
    EnableItem(kIdDelete, m_model.CanEditSelection());
    m_group->setTitle(QString::fromStdString(m_model.Caption()));
    m_group->setEnabled(m_model.GroupEnabled());
    SetItemText(kIdProductId, m_model.m_id);
    SetItemText(kIdVersion, m_model.m_version);
    m_showing = false;
}

void CEditProdDlg::ReadFields()
{
    m_model.m_id = ItemText(kIdProductId);
    m_model.m_version = ItemText(kIdVersion);
}

// Commands that change the model leave the switch by break and reach Show at the end; those that
// return skip the redraw.
void CEditProdDlg::OnCommand(int id)
{
    switch (id) {
    case kIdAdd:
        if (m_model.Add(ItemText(kIdNewName)) == CEditProductsModel::AddResult::Exists) {
            UiMessageBox("Product name already exists.  Use 'Edit' to change properties.", "Add New Product",
                         mb::kOk | mb::kIconWarning);
        }
        // The name box is emptied whether the product was added or already existed, which also
        // disables Add.
        SetItemText(kIdNewName, "");
        break;
    case kIdEdit: m_model.Edit(); break;
    case kIdSave:
        ReadFields();
        if (m_model.Save() == CEditProductsModel::SaveResult::MissingFields) {
            UiMessageBox("All fields are required for product entry.", "Save Product", mb::kOk | mb::kIconWarning);
            // Returning without Show leaves the typed id and version in their boxes, so the user
            // can fill in what is missing.
            return;
        }
        break;
    case kIdDiscard: m_model.Discard(); break;
    case kIdDelete: m_model.Delete(); break;
    default: CDialog::OnCommand(id); return;
    }
    Show();
}

// The model accepts the list before the dialog closes. The id and version boxes are not read here:
// text typed since the last Save does not reach the model.
void CEditProdDlg::OnOK()
{
    m_model.Accept();
    CDialog::OnOK();
}

} // namespace tw::diagnostics
