// The market depth window: the ribbon's panels and commands, the panes laid
// out in splitters as the pane settings choose (level 1 pane on top, time
// and sales or orders at level on the right, the bid and ask books or one
// market maker book in the rest; four market maker panes in two rows and two
// columns when all four pane settings are off), and the document updates
// handed to them.
// CMarketDepthMainFrame is the frame the program runs: the logic of
// CMainFrame with this window built in its creation.
//
// The panes are children of the frame window and go with it; the UI object
// only keeps guarded pointers to them. UI thread only.
#pragma once

#include "market_depth/engine/MainFrame.h"

#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace tw {
class CKorvexFrameWnd;
class CKorvexMFCRibbonComboBox;
}

namespace tw::market_depth {

class CPane;
class CBookPane;
class COrdersAtLevelPane;
class CLevel1Pane;
class CTimeAndSalesPane;
class CMMIDPane;

class CMarketDepthUi final : public IMarketDepthUi {
public:
    CMarketDepthUi(CMainFrame& frame, CKorvexFrameWnd& window);
    ~CMarketDepthUi() override;

    void UpdateLevel1Document(int hint) override;
    void UpdateLevel2Document(int hint) override;
    void RebuildPanes() override;
    void ShowOrdersAtLevel(const std::string& symbol, char side, double price, int precision) override;

    // The panes shown now (null where the layout has none).
    CBookPane* BidPane() const;
    CBookPane* AskPane() const;
    CMMIDPane* MarketMakerPane() const;
    // Every market maker pane shown, row by row (four when all four pane
    // settings are off).
    std::vector<CMMIDPane*> MarketMakerPanes() const;
    COrdersAtLevelPane* OrdersPane() const;
    CLevel1Pane* Level1Pane() const;
    CTimeAndSalesPane* TradesPane() const;

private:
    void BuildRibbon();
    void AddCommands();
    void BuildPanes();
    void BuildMarketMakerGrid(QWidget& host, int width, int height);
    template <class T>
    T* Find() const;

    CMainFrame& m_frame;
    CKorvexFrameWnd& m_window;
    QPointer<QWidget> m_root;
    std::vector<QPointer<CPane>> m_panes;
};

class CMarketDepthMainFrame final : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    ~CMarketDepthMainFrame() override;
    int OnCreate() override;
    CMarketDepthUi* Ui() const { return m_ui.get(); }

private:
    std::unique_ptr<CMarketDepthUi> m_ui;
};

} // namespace tw::market_depth
