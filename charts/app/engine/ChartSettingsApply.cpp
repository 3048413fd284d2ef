// The chart view's settings command without its window: the sheet's values
// filled from the settings and the view before it opens, and after OK every
// changed value stored and brought onto the panes, studies and trend lines.
#include "charts/app/engine/ChartFormView.h"

#include "charts/app/engine/ChartMouse.h"
#include "charts/app/engine/MainFrame.h"
#include "client_framework/PriceText.h"
#include "charts/studies/ChartSettings.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw::charts {

namespace {

// Choices stored at every OK, changed or not; the others only when changed.
constexpr std::array<bool, kStudyTypes> kChoiceAlwaysWritten = {true, true, true, true, true,
                                                                true, false, false, false, true};

// The Lower Studies page's levels, periods and colours with their settings
// and the study type a change marks.
struct sLowerInt {
    // Pointers to members let one loop fill the sheet from the settings and another store it back,
    // so a new level or period needs only a row in kLowerInts to take part in both.
    CIntSetting CLowerStudySettings::*setting;
    int sLowerStudyValues::*value;
    int study;
};
constexpr sLowerInt kLowerInts[] = {
    {&CLowerStudySettings::showVolumeAverage, &sLowerStudyValues::m_nShowVolumeAverage, 6},
    {&CLowerStudySettings::rsiLowerLevel, &sLowerStudyValues::m_nRsiLower, 0},
    {&CLowerStudySettings::rsiUpperLevel, &sLowerStudyValues::m_nRsiUpper, 0},
    {&CLowerStudySettings::macdShortPeriod, &sLowerStudyValues::m_nMacdShort, 4},
    {&CLowerStudySettings::macdLongPeriod, &sLowerStudyValues::m_nMacdLong, 4},
    {&CLowerStudySettings::macdCustomShortPeriod, &sLowerStudyValues::m_nMacdCustomShort, 4},
    {&CLowerStudySettings::macdCustomLongPeriod, &sLowerStudyValues::m_nMacdCustomLong, 4},
    {&CLowerStudySettings::stoFast, &sLowerStudyValues::m_nStoFast, 5},
    {&CLowerStudySettings::stoUpperLevel, &sLowerStudyValues::m_nStoUpper, 5},
    {&CLowerStudySettings::stoLowerLevel, &sLowerStudyValues::m_nStoLower, 5},
    {&CLowerStudySettings::mfiLowerLevel, &sLowerStudyValues::m_nMfiLower, 8},
    {&CLowerStudySettings::mfiUpperLevel, &sLowerStudyValues::m_nMfiUpper, 8},
};
// Same scheme as sLowerInt, for colours. The study number decides what a change sets off in
// ApplySettingValues: 0 to 9 marks that study for a redraw, while -1 sets the flag that runs
// ApplyColorSettings.
struct sLowerColor {
    CColorSetting CLowerStudySettings::*setting;
    COLORREF sLowerStudyValues::*value;
    int study; // -1: a colour of the chart as a whole
};
constexpr sLowerColor kLowerColors[] = {
    {&CLowerStudySettings::rsiLowerColor, &sLowerStudyValues::m_rsiLowColor, 0},
    {&CLowerStudySettings::rsiUpperColor, &sLowerStudyValues::m_rsiUpColor, 0},
    {&CLowerStudySettings::obvZeroColor, &sLowerStudyValues::m_obvZeroColor, 3},
    {&CLowerStudySettings::momentumZeroColor, &sLowerStudyValues::m_momentumZeroColor, 1},
    {&CLowerStudySettings::roc100Color, &sLowerStudyValues::m_roc100Color, 2},
    {&CLowerStudySettings::macdSignalColor, &sLowerStudyValues::m_macdSignalColor, 4},
    {&CLowerStudySettings::macdHistogramColor, &sLowerStudyValues::m_macdHistogramColor, 4},
    {&CLowerStudySettings::stoUpperColor, &sLowerStudyValues::m_stoUpColor, 5},
    {&CLowerStudySettings::stoLowerColor, &sLowerStudyValues::m_stoLowColor, 5},
    {&CLowerStudySettings::stoDColor, &sLowerStudyValues::m_stoDColor, 5},
    {&CLowerStudySettings::stoKColor, &sLowerStudyValues::m_stoKColor, 5},
    {&CLowerStudySettings::volumeAverageColor, &sLowerStudyValues::m_volumeAverageColor, 6},
    {&CLowerStudySettings::volumeLabelColor, &sLowerStudyValues::m_volumeLabelColor, -1},
    {&CLowerStudySettings::negativeFlowColor, &sLowerStudyValues::m_negativeFlowColor, 7},
    {&CLowerStudySettings::positiveFlowColor, &sLowerStudyValues::m_positiveFlowColor, 7},
    {&CLowerStudySettings::mfiLowerColor, &sLowerStudyValues::m_mfiLowColor, 8},
    {&CLowerStudySettings::mfiUpperColor, &sLowerStudyValues::m_mfiUpColor, 8},
    {&CLowerStudySettings::positiveDirectionColor, &sLowerStudyValues::m_positiveDIColor, 9},
    {&CLowerStudySettings::negativeDirectionColor, &sLowerStudyValues::m_negativeDIColor, 9},
};
// These rows need no study number, because a change to one of them sets the colour flag for the
// whole chart.
struct sChartColor {
    CColorSetting CChartSettings::*setting;
    COLORREF sColorSettingValues::*value;
};
constexpr sChartColor kChartColors[] = {
    {&CChartSettings::backgroundColor, &sColorSettingValues::m_background},
    {&CChartSettings::gridColor, &sColorSettingValues::m_grid},
    {&CChartSettings::priceDataColor, &sColorSettingValues::m_priceData},
    {&CChartSettings::priceLabelColor, &sColorSettingValues::m_priceLabel},
    {&CChartSettings::candleUpColor, &sColorSettingValues::m_candleUp},
    {&CChartSettings::candleDownColor, &sColorSettingValues::m_candleDown},
    {&CChartSettings::priceBarColor, &sColorSettingValues::m_priceBar},
};

// Writes a value that differs from its setting; true when written.
bool WriteInt(const CIntSetting& setting, int value)
{
    // The result feeds the change flags in ApplySettingValues, so an equal value neither touches
    // the store nor causes work on the panes.
    if (setting.Get() == value) {
        return false;
    }
    setting.Set(value);
    return true;
}
bool WriteColor(const CColorSetting& setting, COLORREF value)
{
    if (setting.Get() == value) {
        return false;
    }
    setting.Set(value);
    return true;
}

} // namespace

// Gathers the sheet's starting values from two places: the settings store, and the view's own
// members where those are what the chart is using, such as the viewport's scroll step, the mouse's
// trend looks and the resizer's study layout. ApplySettingValues later compares against the same
// sources, so a field added here needs its counterpart there.
void CChartFormView::FillSettingValues(sChartSettingValues& values)
{
    sGeneralSettingValues& g = values.general;
    g.m_nScrollItems = m_viewport.ScrollItems();
    g.m_nScrollPercent = m_viewport.ScrollPercent();
    g.m_nScrollMode = m_viewport.ScrollByItems() ? 1 : 0;
    g.m_nYAxisSide = ChartSettings().yAxisRight.Get() ? 1 : 0;
    g.m_nScaleMode = ChartSettings().fixedYAxis.Get() ? 1 : 0;
    g.m_nResetNow = 0;
    g.m_nChartType = ChartSettings().candleStyle.Get();
    // The view keeps a usable index; a stored one outside the table shows as
    // no choice, which the page refuses until one is made.
    const int stored = ChartSettings().pointsIndex.Get();
    g.m_nDataPoints = stored >= 0 && stored < static_cast<int>(VisiblePointsTable.size()) ? m_viewport.PointsIndex() : stored;
    g.m_nShowGrid = ChartSettings().showGrid.Get();
    g.m_nGridStyle = ChartSettings().gridStyle.Get();
    // Remembered because the page stores the grid box as soon as it is clicked. After that the
    // setting no longer tells what the panes show, and both OK and Cancel need this value to see
    // that the grid has changed.
    m_nShowGridAtOpen = g.m_nShowGrid;

    sUpperStudyValues& u = values.upper;
    u.m_nShowAverages = ChartSettings().averagesShown.Get();
    u.m_nShowBands = ChartSettings().bandsShown.Get();
    u.m_nExponential = ChartSettings().averageExponential.Get();
    // The averages' settings are numbered 1 to 3 and the sheet's arrays 0 to 2, hence the m - 1:
    // average 1 goes to element 0.
    for (int m = 1; m <= 3; ++m) {
        u.m_nAveragePoints[static_cast<size_t>(m - 1)] = ChartSettings().averagePoints.Get(m);
        u.m_nAverageSelect[static_cast<size_t>(m - 1)] = ChartSettings().averageSelect.Get(m);
        u.m_averageColors[static_cast<size_t>(m - 1)] = ChartSettings().averageColor.Get(m);
    }
    u.m_nBandPeriod = ChartSettings().bandPeriod.Get();
    u.m_dDeviations = ChartSettings().bandDeviations.Get();
    u.m_bandColor = ChartSettings().bandColor.Get();
    u.m_background = ChartSettings().backgroundColor.Get();
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        u.m_trends[static_cast<size_t>(kind)] = m_mouse->TrendLooks()[kind];
    }
    u.m_nTrendKind = 0;

    sLowerStudyValues& l = values.lower;
    std::vector<std::string> periods;
    std::vector<std::string> customPeriods;
    SplitByComma(ChartSettings().studyPeriods.Get(), periods);
    SplitByComma(ChartSettings().studyCustomPeriods.Get(), customPeriods);
    // The periods are stored as one comma-separated list whose positions are the study types, so
    // the entry at position 4 belongs to MACD. The choices have a setting of their own for each
    // type.
    for (size_t t = 0; t < kStudyTypes; ++t) {
        l.m_periods[t] = StudyPeriodEntry(periods, static_cast<int>(t));
        l.m_customPeriods[t] = StudyPeriodEntry(customPeriods, static_cast<int>(t));
        l.m_choices[t] = ChartSettings().StudyChoice(static_cast<int>(t))->Get();
    }
    for (const sLowerInt& field : kLowerInts) {
        l.*field.value = (ChartSettings().lowerStudies.*field.setting).Get();
    }
    for (const sLowerColor& field : kLowerColors) {
        l.*field.value = (ChartSettings().lowerStudies.*field.setting).Get();
    }
    // Taken from the resizer, so the sheet starts from the layout on screen; ApplySettingValues
    // compares with the same two members to find out whether the layout changed.
    l.m_nDisplayedCount = m_resizer.m_nStudyCount;
    l.m_displayedTypes = m_resizer.m_studyTypes;
    l.m_nCurrentStudy = 0;

    sColorSettingValues& c = values.colors;
    for (const sChartColor& field : kChartColors) {
        c.*field.value = (ChartSettings().*field.setting).Get();
    }
    for (size_t t = 0; t < kStudyTypes; ++t) {
        c.m_studyData[t] = ChartSettings().studyDataColor.Get(static_cast<int>(t));
        c.m_studyLabel[t] = ChartSettings().studyLabelColor.Get(static_cast<int>(t));
    }
}

// Only the grid needs attention on Cancel, since ApplySettingValues, which stores the sheet's
// values, belongs to OK. A box clicked twice is back at its starting value and the panes are left
// alone.
void CChartFormView::OnSettingsCancelled()
{
    // The grid box stores its setting the moment it is clicked: the panes
    // show what the setting now says.
    if (ChartSettings().showGrid.Get() != m_nShowGridAtOpen) {
        m_drawManager.SetAllBatched(true);
        m_look.ApplyGrid();
        m_drawManager.SetAllBatched(false);
    }
}

// Works in two passes. The first stores each value that differs and notes in flags what kind of
// change it was; the second, from UpdateScrollStep on, brings the flagged changes onto the chart.
// The order matters, because the second pass reads settings back and must find the new values
// there.
void CChartFormView::ApplySettingValues(const sChartSettingValues& values)
{
    // Every value of the settings sheet is one save.
    WriteSettingsToldByStore([&] {
        bool grid = false;
        bool style = false;
        bool points = false;
        bool scrollStep = false;
        bool axis = false;
        bool averages = false;
        bool bands = false;
        bool colors = false;
        std::array<bool, kStudyTypes> studies{};

        // General.
        const sGeneralSettingValues& g = values.general;
        // The grid setting is already stored by the page; compare with the sheet's start.
        grid |= WriteInt(ChartSettings().showGrid, g.m_nShowGrid) || g.m_nShowGrid != m_nShowGridAtOpen;
        // The flags are gathered with |=, which evaluates its right side even when the flag is
        // already true. Writing these lines with a short-circuiting || after the flag would skip
        // the remaining writes once one value had changed.
        grid |= WriteInt(ChartSettings().gridStyle, g.m_nGridStyle);
        style |= WriteInt(ChartSettings().candleStyle, g.m_nChartType);
        // Both sources are compared because they can differ. If the stored index lies outside the
        // points table and the user picks the one the viewport already uses, the first test sees
        // no change, but the second does and the bad stored index gets replaced.
        if (g.m_nDataPoints != m_viewport.PointsIndex() || g.m_nDataPoints != ChartSettings().pointsIndex.Get()) {
            m_viewport.SetPointsIndex(g.m_nDataPoints);
            // Stores what the viewport reports after the call, so the setting and the view agree
            // on the index.
            ChartSettings().pointsIndex.Set(m_viewport.PointsIndex());
            points = true;
        }
        bool byItems = m_viewport.ScrollByItems();
        int items = m_viewport.ScrollItems();
        int percent = m_viewport.ScrollPercent();
        // The mode is settled before the two amounts, since byItems decides below which amount
        // matters. With scrolling by items, changing the percentage from 10 to 20 is stored but
        // leaves scrollStep as it was; changing the item count sets it.
        if ((g.m_nScrollMode == 1) != byItems) {
            byItems = g.m_nScrollMode == 1;
            ChartSettings().scrollByItems.Set(byItems);
            scrollStep = true;
        }
        if (g.m_nScrollItems != items) {
            items = g.m_nScrollItems;
            ChartSettings().scrollItems.Set(items);
            scrollStep |= byItems;
        }
        if (g.m_nScrollPercent != percent) {
            percent = g.m_nScrollPercent;
            ChartSettings().scrollPercent.Set(percent);
            scrollStep |= !byItems;
        }
        // The viewport gets mode and both amounts together, including the amount that is not in
        // use, so that a later change of mode finds it up to date.
        m_viewport.SetScrollMode(byItems, items, percent);
        if (ChartSettings().yAxisRight.Get() != (g.m_nYAxisSide == 1)) {
            ChartSettings().yAxisRight.Set(g.m_nYAxisSide == 1);
            axis = true;
        }
        // Compared with the view's own member, which is then kept in step with the setting. No
        // flag is raised for it.
        if (m_bFixedScaleMode != (g.m_nScaleMode == 1)) {
            m_bFixedScaleMode = g.m_nScaleMode == 1;
            ChartSettings().fixedYAxis.Set(m_bFixedScaleMode);
        }
        // Set at every OK, not just when the box was checked: an OK without it clears a request
        // left from before.
        m_bFixedYAxisScaling = g.m_nResetNow != 0;

        // Upper studies.
        const sUpperStudyValues& u = values.upper;
        averages |= WriteInt(ChartSettings().averagesShown, u.m_nShowAverages);
        for (int m = 1; m <= 3; ++m) {
            averages |= WriteInt(ChartSettings().averageSelect[m], u.m_nAverageSelect[static_cast<size_t>(m - 1)]);
            averages |= WriteInt(ChartSettings().averagePoints[m], u.m_nAveragePoints[static_cast<size_t>(m - 1)]);
        }
        averages |= WriteInt(ChartSettings().averageExponential, u.m_nExponential);
        bands |= WriteInt(ChartSettings().bandsShown, u.m_nShowBands);
        bands |= WriteInt(ChartSettings().bandPeriod, u.m_nBandPeriod);
        // An exact comparison is enough here, because FillSettingValues copied the number from the
        // same setting and an untouched one comes back unchanged.
        if (ChartSettings().bandDeviations.Get() != u.m_dDeviations) {
            ChartSettings().bandDeviations.Set(u.m_dDeviations);
            bands = true;
        }
        bands |= WriteColor(ChartSettings().bandColor, u.m_bandColor);
        for (int m = 1; m <= 3; ++m) {
            averages |= WriteColor(ChartSettings().averageColor[m], u.m_averageColors[static_cast<size_t>(m - 1)]);
        }
        for (int kind = 0; kind < kTrendKindCount; ++kind) {
            const sTrendLook& look = u.m_trends[static_cast<size_t>(kind)];
            // A reference into the mouse's own table, so assigning to it changes the look held
            // there. Each changed property then goes to three places: this table, the lines
            // already drawn and the setting.
            sTrendLook& mine = m_mouse->TrendLooks()[kind];
            // A changed value reaches the kind's existing lines (shown at their next draw).
            CTrendList* lines = &m_mouse->TrendLists().List(kind);
            if (look.color != mine.color) {
                mine.color = look.color;
                if (lines != nullptr) {
                    lines->SetColor(look.color);
                }
                ChartSettings().trendColor.Set(kind, look.color);
            }
            if (look.width != mine.width) {
                mine.width = look.width;
                if (lines != nullptr) {
                    lines->SetWidth(look.width);
                }
                ChartSettings().trendWidth.Set(kind, look.width);
            }
            if (look.extendable != mine.extendable) {
                mine.extendable = look.extendable;
                if (lines != nullptr) {
                    lines->SetExtendable(look.extendable);
                }
                ChartSettings().trendExtendable.Set(kind, look.extendable ? 1 : 0);
            }
        }
        m_mouse->TrendLooksChanged();

        // Lower studies.
        const sLowerStudyValues& l = values.lower;
        std::vector<std::string> periods;
        std::vector<std::string> customPeriods;
        SplitByComma(ChartSettings().studyPeriods.Get(), periods);
        SplitByComma(ChartSettings().studyCustomPeriods.Get(), customPeriods);
        auto& panes = m_drawManager.GetStudyCharts();
        std::string periodList;
        std::string customList;
        // For each type, this compares the period and custom period with the stored lists, hands
        // changes to the panes showing that type, and rebuilds both lists. Type 0 goes first
        // without a comma, so periods 14 and 10 begin the list as "14,10".
        for (size_t t = 0; t < kStudyTypes; ++t) {
            const std::string period = std::to_string(l.m_periods[t]);
            const std::string custom = std::to_string(l.m_customPeriods[t]);
            // The comparison is between texts, so an entry written "09" counts as changed against
            // 9. So does an entry absent from a list that is too short; the rewrite below then
            // completes the list.
            const bool periodChanged = t >= periods.size() || periods[t] != period;
            const bool customChanged = t >= customPeriods.size() || customPeriods[t] != custom;
            for (auto& pane : panes) {
                if (pane && pane->GetStudyType() == static_cast<int>(t)) {
                    if (periodChanged) {
                        pane->SetPeriod(l.m_periods[t]);
                    }
                    if (customChanged) {
                        pane->SetCustomPeriod(l.m_customPeriods[t]);
                    }
                }
            }
            studies[t] = studies[t] || periodChanged || customChanged;
            periodList += (t == 0 ? "" : ",") + period;
            customList += (t == 0 ? "" : ",") + custom;
            if (kChoiceAlwaysWritten[t]) {
                // The old choice has to be read before the Set in the next statement, or the
                // comparison would find them equal and the study would not be marked.
                studies[t] = studies[t] || ChartSettings().StudyChoice(static_cast<int>(t))->Get() != l.m_choices[t];
                ChartSettings().StudyChoice(static_cast<int>(t))->Set(l.m_choices[t]);
            } else {
                // WriteInt stands on the left of the || so that it runs even when the study is
                // already marked; the other way round, a changed period would keep the new choice
                // from being stored.
                studies[t] = WriteInt(*ChartSettings().StudyChoice(static_cast<int>(t)), l.m_choices[t]) || studies[t];
            }
        }
        // Both lists are written whole at each OK, with one entry for every study type, whether
        // shown or not.
        ChartSettings().studyPeriods.Set(periodList);
        ChartSettings().studyCustomPeriods.Set(customList);
        for (const sLowerInt& field : kLowerInts) {
            if (WriteInt(ChartSettings().lowerStudies.*field.setting, l.*field.value)) {
                studies[static_cast<size_t>(field.study)] = true;
            }
        }
        for (const sLowerColor& field : kLowerColors) {
            if (WriteColor(ChartSettings().lowerStudies.*field.setting, l.*field.value)) {
                // The check must come before the indexing, as a study of -1 converted to size_t
                // would be far outside the array.
                if (field.study >= 0) {
                    studies[static_cast<size_t>(field.study)] = true;
                } else {
                    colors = true;
                }
            }
        }
        // The count is clamped before it limits the loops below. The layout counts as changed when
        // the number of panes differs or when any position holds another type, so swapping two
        // studies is a change even though the same ones are shown.
        const int count = std::clamp(l.m_nDisplayedCount, 0, kMaxStudyPanes);
        bool layout = count != m_resizer.m_nStudyCount;
        for (int n = 0; n < count && !layout; ++n) {
            layout = l.m_displayedTypes[static_cast<size_t>(n)] != m_resizer.m_studyTypes[static_cast<size_t>(n)];
        }

        // Colours.
        const sColorSettingValues& c = values.colors;
        for (const sChartColor& field : kChartColors) {
            colors |= WriteColor(ChartSettings().*field.setting, c.*field.value);
        }
        for (size_t t = 0; t < kStudyTypes; ++t) {
            colors |= WriteColor(ChartSettings().studyDataColor[static_cast<int>(t)], c.m_studyData[t]);
            colors |= WriteColor(ChartSettings().studyLabelColor[static_cast<int>(t)], c.m_studyLabel[t]);
        }

        // What changed, brought onto the chart.
        if (scrollStep) {
            UpdateScrollStep();
        }
        if (style) {
            m_look.ApplyPriceChartStyle();
        }
        if (layout) {
            // Only the first count entries are copied and stored. With a count of 2, the type
            // settings for positions 2 and up keep what they had.
            std::array<int, 10> types{};
            std::copy_n(l.m_displayedTypes.begin(), count, types.begin());
            m_resizer.SetStudyLayout(count, types);
            ChartSettings().studyPaneCount.Set(count);
            for (int n = 0; n < count; ++n) {
                ChartSettings().studyType.Set(n, types[static_cast<size_t>(n)]);
            }
            // The panes are created from the layout just given to the resizer, so SetStudyLayout
            // has to come first.
            m_drawManager.CreateStudyCharts();
            m_resizer.Layout();
        }
        const bool loaded = !ChartSettings().currentSymbol.Get().empty();
        // Everything from here to the matching call at the end is one batch. The two calls must
        // stay paired: a return added between them would leave the controls batched.
        m_drawManager.SetAllBatched(true);
        if (colors) {
            m_look.ApplyColorSettings();
        }
        if (grid) {
            SetStatus("Updating Grid...", 0);
            m_look.ApplyGrid();
            SetStatus("Ready...", ID_STATUS_INFO);
        }
        // Read from the settings after the writes above, so these are the states just chosen in
        // the sheet, not those from before it opened.
        const bool averagesShown = ChartSettings().averagesShown.Get() == 1;
        const bool bandsShown = ChartSettings().bandsShown.Get() == 1;
        // Left out when colors is set, as ApplyColorSettings has then already run. A band change
        // counts here only while the averages are hidden; with both shown, it is a change to the
        // averages that leads to the call.
        if (loaded && !colors && ((averagesShown && averages) || (!averagesShown && bandsShown && bands))) {
            m_look.ApplyAverageColors();
        }
        if (axis) {
            m_look.ApplyYAxisOrientation();
            m_look.MoveValueLabels();
        }
        if (points) {
            // The shown count is reset first because the scroll bar's page is taken from it, and
            // ScrollBarChanged then works with the new page.
            m_viewport.ResetShownCount();
            m_viewport.ScrollBar().SetPage(m_viewport.ShownCount());
            ScrollBarChanged();
        }
        if (loaded) {
            // A symbol that cannot be requested (LoadSymbol refuses one with a
            // comma) is never sent: the panes are brought up to date in place.
            if (!LoadSymbol()) {
                m_bLoading = false;
                RedrawFromScrollBar();
            }
            // Looks only at the types now on screen, after any new layout was applied. A changed
            // RSI level is stored but configures nothing here if no pane shows RSI. The range test
            // protects the index into studies.
            const bool studyMarked = std::any_of(m_resizer.m_studyTypes.begin(),
                                                 m_resizer.m_studyTypes.begin() + m_resizer.m_nStudyCount,
                                                 [&](int type) { return type >= 0 && type < kStudyTypes && studies[static_cast<size_t>(type)]; });
            if (layout || studyMarked) {
                for (int i = 1; i <= m_resizer.m_nStudyCount; ++i) {
                    // ConfigureChartControl leaves the control with empty series, so the pane has
                    // to be drawn again afterwards. Charts count the studies from 1 and panes from
                    // 0, hence i - 1 for the pane that belongs to Chart(i).
                    m_look.ConfigureChartControl(Chart(i));
                    m_drawManager.SetTitleStrip(m_resizer.IsTitleMinimized(i));
                    if (auto& pane = panes[static_cast<size_t>(i - 1)]) {
                        pane->Draw();
                    }
                }
            }
        }
        m_drawManager.SetAllBatched(false);
        return true;
    });
}

} // namespace tw::charts
