// CMainFrame: the watchlist's main frame (its logic; the window is the
// framework's). At creation it starts twconnect (or reaches the running one,
// which keeps a single instance), opens the Admin connection and adds the
// ribbon's links; once twconnect reports the feed connected it opens the
// Lookup and the Level1 connections, the latter selecting the watchlist's
// 69 level 1 fields.
#pragma once

#include "client_framework/KorvexMainFrame.h"

#include <string>

namespace tw {

class CMainFrame : public CKorvexMainFrame {
public:
    explicit CMainFrame(CKorvexWinAppEx* app);

    // The field names joined by "," for "S,SELECT UPDATE FIELDS,".
    static const std::string& UpdateFieldList();

    int OnCreate() override;
    void RegisterSettings() override;
    void OnFeedConnected() override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
};

} // namespace tw
