#include "client_framework/ui/KorvexFrameWnd.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SiblingPrograms.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiMessageBox.h"

#include <QStatusBar>

namespace tw {

CKorvexFrameWnd::CKorvexFrameWnd(CKorvexMainFrame& frame, QWidget* parent) : CFrameWndEx(parent), m_frame(frame)
{
    resize(900, 600);
}

CKorvexFrameWnd::~CKorvexFrameWnd()
{
    if (m_frame.Window() == this) {
        m_frame.SetWindow(nullptr);
    }
}

int CKorvexFrameWnd::Create()
{
    m_frame.SetWindow(this);
    auto about = [this](uint32_t) {
        if (CKorvexWinAppEx* app = m_frame.App()) {
            app->OnAppAbout();
        }
    };
    AddCommand(ID_HELP, about);
    AddCommand(ID_APP_ABOUT, about);
    AddCommandRange(ID_APP_LINK_FIRST, ID_APP_LINK_LAST, [this](uint32_t id) { m_frame.OnApplicationLink(id); });
    AddCommandRange(ID_LOOK_FIRST, ID_LOOK_LAST, [this](uint32_t id) { m_frame.SetApplicationLook(id); });
    AddUpdateRange(ID_LOOK_FIRST, ID_LOOK_LAST, [this](CCmdUI& ui) {
        ui.SetRadio(m_frame.App() && m_frame.App()->LookId() == ui.m_nID);
    });
    return m_frame.OnCreate();
}

bool CKorvexFrameWnd::CreateStatusBar()
{
    return statusBar() != nullptr;
}

void CKorvexFrameWnd::AddStatusPane(uint32_t id, const std::string& text, const std::string& sizingText)
{
    CFrameWndEx::AddStatusPane(id, text, sizingText);
}

bool CKorvexFrameWnd::HasStatusPane(uint32_t id) const
{
    return CFrameWndEx::HasStatusPane(id);
}

std::string CKorvexFrameWnd::GetPaneSizingText(uint32_t id) const
{
    return CFrameWndEx::GetPaneSizingText(id);
}

void CKorvexFrameWnd::SetPaneSizingText(uint32_t id, const std::string& text)
{
    CFrameWndEx::SetPaneSizingText(id, text);
}

void CKorvexFrameWnd::SetPaneText(uint32_t id, const std::string& text)
{
    CFrameWndEx::SetPaneText(id, text);
}

void CKorvexFrameWnd::RecalcStatusLayout()
{
    CFrameWndEx::RecalcStatusLayout();
}

void CKorvexFrameWnd::SetInformationText(const std::string& text)
{
    if (text.empty()) {
        statusBar()->clearMessage();
    } else {
        statusBar()->showMessage(QString::fromStdString(text));
    }
}

bool CKorvexFrameWnd::CreateRibbon(const std::string& homeCategory)
{
    CRibbonBar& ribbon = Ribbon();
    if (!ribbon.FindCategory(homeCategory)) {
        ribbon.AddCategory(homeCategory);
    }
    ribbon.SetCategorySink([this](CRibbonCategory* category) {
        if (category) {
            m_frame.OnRibbonCategoryChanged(category->GetName());
        }
    });
    return true;
}

bool CKorvexFrameWnd::HasRibbonCategory(const std::string& name) const
{
    return HasRibbon() && const_cast<CKorvexFrameWnd*>(this)->Ribbon().FindCategory(name) != nullptr;
}

bool CKorvexFrameWnd::AddLinksPanel(const std::string& category)
{
    CRibbonCategory* home = HasRibbon() ? Ribbon().FindCategory(category) : nullptr;
    if (!home) {
        return false;
    }
    CRibbonPanel* panel = home->AddPanel(kApplicationLinksPanel);
    for (const auto& link : ApplicationLinks()) {
        panel->AddButton(link.command, link.label);
        Ribbon().RecalcLayout();
    }
    return true;
}

void CKorvexFrameWnd::FocusSymbolBox()
{
    if (HasRibbon()) {
        if (CRibbonElement* box = Ribbon().FindByID(ID_SYMBOL_BOX)) {
            box->SetFocus();
        }
    }
}

void CKorvexFrameWnd::SetTitle(const std::string& title)
{
    CFrameWndEx::SetTitle(title);
}

sFramePlacement CKorvexFrameWnd::GetPlacement() const
{
    const sWindowPlacement placement = GetWindowPlacement();
    sFramePlacement out;
    out.maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    out.minimized = placement.showCmd == SW_SHOWMINIMIZED;
    out.left = placement.normalPosition.left();
    out.top = placement.normalPosition.top();
    out.right = placement.normalPosition.left() + placement.normalPosition.width();
    out.bottom = placement.normalPosition.top() + placement.normalPosition.height();
    return out;
}

void CKorvexFrameWnd::ApplyPlacement(int left, int top, int width, int height, bool maximize, bool minimize)
{
    SetWindowPos(IsTopmost(), left, top, width, height);
    raise();
    if (maximize) {
        ShowWindow(SW_SHOWMAXIMIZED);
    } else if (minimize) {
        ShowWindow(SW_SHOWMINIMIZED);
    }
}

int CKorvexFrameWnd::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return UiMessageBox(text, caption, type);
}

bool CKorvexFrameWnd::OnClose()
{
    if (m_quitOnClose) {
        if (CEventLoop* loop = CEventLoop::Current()) {
            loop->PostQuit(0);
        }
    }
    return true;
}

} // namespace tw
