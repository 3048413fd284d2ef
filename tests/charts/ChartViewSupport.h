// A chart view on a window without a display, with the chart program's
// settings registered, for tests of the panes, the layout and the view's
// commands. The frame has no connections; its status texts are kept.
#pragma once

#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/app/engine/MainFrame.h"
#include "client_framework/KorvexFrameWindow.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/UiMessageBox.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace charttest {

using namespace tw::charts;

// Keeps the texts of the status panes (and every information text) and
// the message boxes, answered from answers (then by their default); every
// other window step does nothing.
class CStatusWindow : public tw::IKorvexFrameWindow {
public:
    std::map<uint32_t, std::string> panes;
    std::vector<std::string> infoTexts;
    std::string title;
    std::vector<std::pair<std::string, std::string>> boxes; // caption, text
    std::deque<int> answers;
    // Runs while a box is open, before it is answered.
    std::function<void()> whileBoxOpen;

    bool CreateStatusBar() override { return true; }
    void AddStatusPane(uint32_t id, const std::string& text, const std::string&) override { panes[id] = text; }
    bool HasStatusPane(uint32_t id) const override { return panes.count(id) != 0; }
    std::string GetPaneSizingText(uint32_t) const override { return "BUFFER BUFFER BUFFER BUFFER BUFFER BUFFER"; }
    void SetPaneSizingText(uint32_t, const std::string&) override {}
    void SetPaneText(uint32_t id, const std::string& text) override { panes[id] = text; }
    void RecalcStatusLayout() override {}
    void SetInformationText(const std::string& text) override
    {
        panes[0] = text;
        infoTexts.push_back(text);
    }
    bool CreateRibbon(const std::string&) override { return true; }
    bool HasRibbonCategory(const std::string&) const override { return true; }
    bool AddLinksPanel(const std::string&) override { return true; }
    void FocusSymbolBox() override {}
    void SetTitle(const std::string& text) override { title = text; }
    tw::sFramePlacement GetPlacement() const override { return {}; }
    void ApplyPlacement(int, int, int, int, bool, bool) override {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        boxes.emplace_back(caption, text);
        if (whileBoxOpen) {
            whileBoxOpen();
        }
        if (answers.empty()) {
            return tw::DefaultMessageBoxAnswer(type);
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct sChartView {
    CStatusWindow frameWindow;
    CMainFrame frame{nullptr};
    CHeadlessChartWindow window{800, 600};
    std::unique_ptr<CChartFormView> view;

    explicit sChartView(int dataType = 1, int pointsIndex = 3)
    {
        tw::SettingsStore::Instance().Reset();
        frame.SetWindow(&frameWindow);
        frame.RegisterSettings();
        for (uint32_t id : {ID_STATUS_INFO, ID_STATUS_SYMBOL, ID_STATUS_CHART_TYPE}) {
            frameWindow.panes[id] = "";
        }
        Settings().SetInt("RequestDataType", dataType);
        Settings().SetInt("PTS INDEX", pointsIndex);
        Settings().SetString("CurrentSymbol", "KRNX");
        view = std::make_unique<CChartFormView>(&frame, frame.Store());
        view->SetWindow(&window);
        frame.SetView(view.get());
        view->OnInitialUpdate();
        view->DrawManager().m_nDataType = dataType;
        view->OnSize(0, window.ClientWidth(), window.ClientHeight());
        frame.Store().symbol = "KRNX";
    }
    ~sChartView() { tw::SettingsStore::Instance().Reset(); }

    static tw::SettingsStore& Settings() { return tw::SettingsStore::Instance(); }
    CChartHistRequest& Store() { return frame.Store(); }
    tw::CChartControl& Price() { return window.Pane(0); }
    const std::string& Status() { return frameWindow.panes[ID_STATUS_INFO]; }

    // A bar (or tick) per minute from 2024-05-01 09:30 on.
    void AddBars(int count, double base = 100, int first = 0)
    {
        for (int i = first; i < first + count; ++i) {
            sTICK r;
            r.time = MakeDateTime({2024, 5, 1, 9 + (30 + i) / 60, (30 + i) % 60, 0});
            r.open = base + i * 0.01;
            r.high = r.open + 1;
            r.low = r.open - 1;
            r.close = r.open + 0.5;
            r.lastSize = 100;
            Store().AddRecord(r);
        }
    }
    // As when a reply has ended and the view's timer ran.
    void Complete()
    {
        Store().SetReplyComplete(true);
        view->SetLoading(true);
        view->OnTimer(kRequestTimer);
    }
};

} // namespace charttest
