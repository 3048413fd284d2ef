// CClientStatsPage: the "Client Stats" page: twconnect's clients of one
// type (Level1, Level2, Lookup or Admin) with their traffic, rebuilt from
// every statistics batch (once a second) of its own Admin connection,
// which it makes when first shown and again whenever it is shown
// unconnected. UI thread only.
#pragma once

#include "diagnostics/engine/ClientStats.h"
#include "platform/ui/PropertySheet.h"

#include <memory>

namespace tw {
class CListCtrl;
}

namespace tw::diagnostics {

class CClientStatsPage : public CPropertyPage, private IClientStatsOwner {
public:
    enum ControlId { kIdLevel1 = 1007, kIdLevel2 = 1008, kIdAdmin = 1009, kIdLookup = 1010, kIdList = 1018 };

    CClientStatsPage();
    ~CClientStatsPage() override;

    bool OnSetActive() override;
    int ClientType() const { return m_clientType; }
    CListCtrl* List() const { return m_list; }
    // Chooses a client type as its radio button does.
    void SelectType(int controlId);

protected:
    bool OnInitDialog() override;

private:
    void OnStatsBatch(const std::string& batch) override;
    void OnStatsDisconnected() override;
    void ShowNotConnected();

    CListCtrl* m_list = nullptr;
    int m_clientType = kClientLevel1;
    std::unique_ptr<CTWLAdminSocket> m_admin;
};

} // namespace tw::diagnostics
