// The chart view's settings command without its window: the sheet's values
// filled from the settings and the view before it opens, and after OK every
// changed value stored and brought onto the panes, studies and trend lines.
#include "charts/app/ChartFormView.h"

#include "charts/app/ChartMouse.h"
#include "charts/app/MainFrame.h"
#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw::charts {

namespace {

SettingsStore& Settings() { return SettingsStore::Instance(); }

// The keys of each study type's period choice, in type order.
constexpr std::array<const char*, kStudyTypes> kChoiceKeys = {
    "RSI Radio Select", "MOM Radio Select",        "ROC Radio Select", "OBV Radio Select", "MACD Radio Select",
    "STO Radio Select", "Volume Average All Data", "MF Radio Select",  "MFI Radio Select", "ADX Radio Select"};
// Choices stored at every OK, changed or not; the others only when changed.
constexpr std::array<bool, kStudyTypes> kChoiceAlwaysWritten = {true, true, true, true, true,
                                                                true, false, false, false, true};

// The Lower Studies page's levels, periods and colours with their settings
// and the study type a change marks.
struct sLowerInt {
    // The setting's key. It has to be spelled exactly as the key registered in
    // CMainFrame::RegisterSettings, because the same text is used to fill the page and to store
    // the value after OK.
    const char* key;
    // A pointer to member, so one loop over the table can read or write any of these fields
    // through l.*field.value. A new integer setting needs a row here and no new code in the fill
    // or apply methods.
    int sLowerStudyValues::*value;
    // Used directly as an index into the studies flags when the value changes, so it must be a
    // real study type from 0 up; unlike the colour table, this one has no -1 case.
    int study;
};
// The study numbers follow the order of kChoiceKeys: 0 is RSI, 4 is MACD, 5 is STO, 6 is the
// volume average and 8 is MFI. Changing one order without the other would mark the wrong study for
// redrawing.
constexpr sLowerInt kLowerInts[] = {
    {"Show Volume Average", &sLowerStudyValues::m_nShowVolumeAverage, 6},
    {"RSI Lower Level", &sLowerStudyValues::m_nRsiLower, 0},
    {"RSI Upper Level", &sLowerStudyValues::m_nRsiUpper, 0},
    {"MACD Short Period", &sLowerStudyValues::m_nMacdShort, 4},
    {"MACD Long Period", &sLowerStudyValues::m_nMacdLong, 4},
    {"MACD Custom Short Period", &sLowerStudyValues::m_nMacdCustomShort, 4},
    {"MACD Custom Long Period", &sLowerStudyValues::m_nMacdCustomLong, 4},
    {"STO Fast", &sLowerStudyValues::m_nStoFast, 5},
    {"STO Upper Level", &sLowerStudyValues::m_nStoUpper, 5},
    {"STO Lower Level", &sLowerStudyValues::m_nStoLower, 5},
    {"MFI Lower Level", &sLowerStudyValues::m_nMfiLower, 8},
    {"MFI Upper Level", &sLowerStudyValues::m_nMfiUpper, 8},
};
struct sLowerColor {
    const char* key;
    // Read and written through the same kind of loop as the integers, but with GetColor and
    // WriteColor.
    COLORREF sLowerStudyValues::*value;
    int study; // -1: a colour of the chart as a whole
};
constexpr sLowerColor kLowerColors[] = {
    {"RSI Low Level Color", &sLowerStudyValues::m_rsiLowColor, 0},
    {"RSI Up Level Color", &sLowerStudyValues::m_rsiUpColor, 0},
    {"OBV zero Color", &sLowerStudyValues::m_obvZeroColor, 3},
    {"Momentum zero Color", &sLowerStudyValues::m_momentumZeroColor, 1},
    {"ROC 100% Color", &sLowerStudyValues::m_roc100Color, 2},
    {"MACD Signal Line Color", &sLowerStudyValues::m_macdSignalColor, 4},
    {"MACD Histogram Color", &sLowerStudyValues::m_macdHistogramColor, 4},
    {"STO Up Level Color", &sLowerStudyValues::m_stoUpColor, 5},
    {"STO Low Level Color", &sLowerStudyValues::m_stoLowColor, 5},
    {"STO %D Line Color", &sLowerStudyValues::m_stoDColor, 5},
    {"STO %K Line Color", &sLowerStudyValues::m_stoKColor, 5},
    {"VolumeAverage Color", &sLowerStudyValues::m_volumeAverageColor, 6},
    {"VolumeLabel Color", &sLowerStudyValues::m_volumeLabelColor, -1},
    {"Negative Flow Line Color", &sLowerStudyValues::m_negativeFlowColor, 7},
    {"Positive Flow Line Color", &sLowerStudyValues::m_positiveFlowColor, 7},
    {"MFI Low Level Color", &sLowerStudyValues::m_mfiLowColor, 8},
    {"MFI Up Level Color", &sLowerStudyValues::m_mfiUpColor, 8},
    {"Positive Directional Indicator Color", &sLowerStudyValues::m_positiveDIColor, 9},
    {"Negative Directional Indicator Color", &sLowerStudyValues::m_negativeDIColor, 9},
};
// Has no study number: a change to any of these colours sets the one colours flag, which leads to
// ApplyColorSettings for the whole chart.
struct sChartColor {
    const char* key;
    COLORREF sColorSettingValues::*value;
};
constexpr sChartColor kChartColors[] = {
    {"Background Color", &sColorSettingValues::m_background},
    {"Grid Color", &sColorSettingValues::m_grid},
    {"PriceData Color", &sColorSettingValues::m_priceData},
    {"PriceLabel Color", &sColorSettingValues::m_priceLabel},
    {"Price Up Candle Color", &sColorSettingValues::m_candleUp},
    {"Price Down Candle Color", &sColorSettingValues::m_candleDown},
    {"Price Bar Color", &sColorSettingValues::m_priceBar},
};

// Builds the key of one moving average; average 2 with "Color" gives "Moving Average 2 Color".
// Averages are numbered from 1 in the keys but from 0 in the sheet's arrays, hence the m - 1 in
// the loops below.
std::string AverageKey(int average, const char* what) { return fmt::format("Moving Average {} {}", average, what); }

// Writes a value that differs from its setting; true when written.
bool WriteInt(const char* key, int value)
{
    // The comparison is what drives the change flags: callers collect the result with |=, which
    // evaluates its right side even when the flag is already true, so no write is skipped.
    if (Settings().GetInt(key) == value) {
        return false;
    }
    Settings().SetInt(key, value);
    return true;
}
bool WriteInt(const std::string& key, int value) { return WriteInt(key.c_str(), value); }
bool WriteColor(const std::string& key, COLORREF value)
{
    if (Settings().GetColor(key) == value) {
        return false;
    }
    Settings().SetColor(key, value);
    return true;
}

} // namespace

// Numbers the view keeps itself, such as scrolling, trend looks and the displayed studies, are
// taken from the view; the rest come from the settings store. ApplySettingValues compares against
// the same sources, so a sheet confirmed without edits finds little to do.
void CChartFormView::FillSettingValues(sChartSettingValues& values)
{
    sGeneralSettingValues& g = values.general;
    g.m_nScrollItems = m_viewport.ScrollItems();
    g.m_nScrollPercent = m_viewport.ScrollPercent();
    g.m_nScrollMode = m_viewport.ScrollByItems() ? 1 : 0;
    g.m_nYAxisSide = Settings().GetBool("Y Axis Orientation") ? 1 : 0;
    g.m_nScaleMode = Settings().GetBool("Fixed Y Axis Scaling") ? 1 : 0;
    // The reset is a one-time choice, so it starts off each time the sheet is filled and has no
    // setting behind it.
    g.m_nResetNow = 0;
    g.m_nChartType = Settings().GetInt("Candle Price Chart Style");
    // The view keeps a usable index; a stored one outside the table shows as
    // no choice, which the page refuses until one is made.
    const int stored = Settings().GetInt("PTS INDEX");
    g.m_nDataPoints = stored >= 0 && stored < static_cast<int>(VisiblePointsTable.size()) ? m_viewport.PointsIndex() : stored;
    g.m_nShowGrid = Settings().GetInt("Show Grid");
    g.m_nGridStyle = Settings().GetInt("Grid Style");
    // Kept because the page stores "Show Grid" on the click. Without this copy neither OK nor
    // Cancel could tell that the grid differs from what the panes still show.
    m_nShowGridAtOpen = g.m_nShowGrid;

    sUpperStudyValues& u = values.upper;
    u.m_nShowAverages = Settings().GetInt("MAs SHOW");
    u.m_nShowBands = Settings().GetInt("BB STUDY SHOW");
    u.m_nExponential = Settings().GetInt("Moving Average Exponential");
    for (int m = 1; m <= 3; ++m) {
        u.m_nAveragePoints[static_cast<size_t>(m - 1)] = Settings().GetInt(AverageKey(m, "Points"));
        u.m_nAverageSelect[static_cast<size_t>(m - 1)] = Settings().GetInt(AverageKey(m, "Select"));
        u.m_averageColors[static_cast<size_t>(m - 1)] = Settings().GetColor(AverageKey(m, "Color"));
    }
    u.m_nBandPeriod = Settings().GetInt("BB AVG PERIOD");
    u.m_dDeviations = Settings().GetDouble("BB DIVIATIONS NUMBER");
    u.m_bandColor = Settings().GetColor("BB Color");
    u.m_background = Settings().GetColor("Background Color");
    // Copies the view's own looks for each trend kind; edits in the sheet therefore touch neither
    // the view nor its lines until ApplySettingValues runs.
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        u.m_trends[static_cast<size_t>(kind)] = m_trendLooks[kind];
    }
    u.m_nTrendKind = 0;

    sLowerStudyValues& l = values.lower;
    std::vector<std::string> periods;
    std::vector<std::string> customPeriods;
    // Both period settings are one comma-separated text with an entry per study type, so entry t
    // belongs to the type whose choice key is kChoiceKeys[t].
    SplitByComma(Settings().GetString("STUDY AVG PERIOD"), periods);
    SplitByComma(Settings().GetString("STUDY CUSTOM AVG PERIOD"), customPeriods);
    for (size_t t = 0; t < kStudyTypes; ++t) {
        l.m_periods[t] = StudyPeriodEntry(periods, static_cast<int>(t));
        l.m_customPeriods[t] = StudyPeriodEntry(customPeriods, static_cast<int>(t));
        l.m_choices[t] = Settings().GetInt(kChoiceKeys[t]);
    }
    for (const sLowerInt& field : kLowerInts) {
        l.*field.value = Settings().GetInt(field.key);
    }
    for (const sLowerColor& field : kLowerColors) {
        l.*field.value = Settings().GetColor(field.key);
    }
    // The layout comes from the resizer, which holds what is on screen now. Only the first
    // m_nDisplayedCount entries of the type array count as displayed.
    l.m_nDisplayedCount = m_resizer.m_nStudyCount;
    l.m_displayedTypes = m_resizer.m_studyTypes;
    l.m_nCurrentStudy = 0;

    sColorSettingValues& c = values.colors;
    for (const sChartColor& field : kChartColors) {
        c.*field.value = Settings().GetColor(field.key);
    }
    for (size_t t = 0; t < kStudyTypes; ++t) {
        c.m_studyData[t] = Settings().GetColor(fmt::format("Study Data Color {}", t));
        c.m_studyLabel[t] = Settings().GetColor(fmt::format("Study Label Color {}", t));
    }
}

// Cancel does not put the old grid value back. If the sheet opened with 1 and the box was clicked
// to 0, the setting stays 0 and the panes are redrawn to match it; if the box ended where it
// began, nothing is drawn.
void CChartFormView::OnSettingsCancelled()
{
    // The grid box stores "Show Grid" the moment it is clicked: the panes
    // show what the setting now says.
    if (Settings().GetInt("Show Grid") != m_nShowGridAtOpen) {
        SetAllBatched(true);
        ApplyGrid();
        SetAllBatched(false);
    }
}

// Works in two passes. The first compares each value with what is in force, stores the differences
// and raises flags; the second acts on the flags, so several changes of one kind cause a single
// update. Code that needs the new values, such as the layout and drawing calls, must stay in the
// second pass.
void CChartFormView::ApplySettingValues(const sChartSettingValues& values)
{
    bool grid = false;
    bool style = false;
    bool points = false;
    bool scrollStep = false;
    bool axis = false;
    bool averages = false;
    bool bands = false;
    bool colors = false;
    // One flag per study type, not per pane: the same type may be shown in several panes, or in
    // none.
    std::array<bool, kStudyTypes> studies{};

    // General.
    const sGeneralSettingValues& g = values.general;
    // "Show Grid" is already stored by the page; compare with the sheet's start.
    grid |= WriteInt("Show Grid", g.m_nShowGrid) || g.m_nShowGrid != m_nShowGridAtOpen;
    grid |= WriteInt("Grid Style", g.m_nGridStyle);
    style |= WriteInt("Candle Price Chart Style", g.m_nChartType);
    // Both tests are needed. Suppose 99 is stored, outside the table, while the view uses 3:
    // choosing 3 matches the view but not the setting, and the second test gets the stored index
    // replaced.
    if (g.m_nDataPoints != m_viewport.PointsIndex() || g.m_nDataPoints != Settings().GetInt("PTS INDEX")) {
        m_viewport.SetPointsIndex(g.m_nDataPoints);
        // Stores the index the viewport reports after the call rather than the sheet's number, so
        // the setting and the view agree.
        Settings().SetInt("PTS INDEX", m_viewport.PointsIndex());
        points = true;
    }
    bool byItems = m_viewport.ScrollByItems();
    int items = m_viewport.ScrollItems();
    int percent = m_viewport.ScrollPercent();
    // The mode is settled first because the next two tests use the new byItems. A changed number
    // raises scrollStep only when its mode is active: when scrolling by items, going from 20 to 30
    // percent is stored and handed to the viewport, but the step is left alone.
    if ((g.m_nScrollMode == 1) != byItems) {
        byItems = g.m_nScrollMode == 1;
        Settings().SetBool("Scrolling by Items", byItems);
        scrollStep = true;
    }
    if (g.m_nScrollItems != items) {
        items = g.m_nScrollItems;
        Settings().SetInt("Scrolling By Items Not Percent", items);
        scrollStep |= byItems;
    }
    if (g.m_nScrollPercent != percent) {
        percent = g.m_nScrollPercent;
        Settings().SetInt("Scrolling by Percent", percent);
        scrollStep |= !byItems;
    }
    // Runs at every OK and before UpdateScrollStep in the second pass, so the step is worked out
    // with the new mode and numbers already in the viewport.
    m_viewport.SetScrollMode(byItems, items, percent);
    if (Settings().GetBool("Y Axis Orientation") != (g.m_nYAxisSide == 1)) {
        Settings().SetBool("Y Axis Orientation", g.m_nYAxisSide == 1);
        axis = true;
    }
    if (m_bFixedScaleMode != (g.m_nScaleMode == 1)) {
        m_bFixedScaleMode = g.m_nScaleMode == 1;
        Settings().SetBool("Fixed Y Axis Scaling", m_bFixedScaleMode);
    }
    // Takes the sheet's reset choice, not the scale mode, despite the similar name. It is assigned
    // at every OK, so an OK without the reset turns it off again.
    m_bFixedYAxisScaling = g.m_nResetNow != 0;

    // Upper studies.
    const sUpperStudyValues& u = values.upper;
    averages |= WriteInt("MAs SHOW", u.m_nShowAverages);
    for (int m = 1; m <= 3; ++m) {
        averages |= WriteInt(AverageKey(m, "Select"), u.m_nAverageSelect[static_cast<size_t>(m - 1)]);
        averages |= WriteInt(AverageKey(m, "Points"), u.m_nAveragePoints[static_cast<size_t>(m - 1)]);
    }
    averages |= WriteInt("Moving Average Exponential", u.m_nExponential);
    bands |= WriteInt("BB STUDY SHOW", u.m_nShowBands);
    bands |= WriteInt("BB AVG PERIOD", u.m_nBandPeriod);
    if (Settings().GetDouble("BB DIVIATIONS NUMBER") != u.m_dDeviations) {
        Settings().SetDouble("BB DIVIATIONS NUMBER", u.m_dDeviations);
        bands = true;
    }
    bands |= WriteColor("BB Color", u.m_bandColor);
    for (int m = 1; m <= 3; ++m) {
        averages |= WriteColor(AverageKey(m, "Color"), u.m_averageColors[static_cast<size_t>(m - 1)]);
    }
    // Each look is held in three places: the view's m_trendLooks, the lines already drawn and the
    // settings. They are updated one property at a time, so changing only the colour of a kind
    // does not push its width or extension onto existing lines.
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        const sTrendLook& look = u.m_trends[static_cast<size_t>(kind)];
        sTrendLook& mine = m_trendLooks[kind];
        // A changed value reaches the kind's existing lines (shown at their next draw).
        CTrendList* lines = &m_mouse->TrendLists().List(kind);
        if (look.color != mine.color) {
            mine.color = look.color;
            if (lines != nullptr) {
                lines->SetColor(look.color);
            }
            Settings().SetColor(CTrendLooks::ColorKey(kind), look.color);
        }
        if (look.width != mine.width) {
            mine.width = look.width;
            if (lines != nullptr) {
                lines->SetWidth(look.width);
            }
            Settings().SetInt(CTrendLooks::WidthKey(kind), look.width);
        }
        if (look.extendable != mine.extendable) {
            mine.extendable = look.extendable;
            if (lines != nullptr) {
                lines->SetExtendable(look.extendable);
            }
            Settings().SetInt(CTrendLooks::ExtendableKey(kind), look.extendable ? 1 : 0);
        }
    }
    // Must follow the loop, which is where m_trendLooks receives the new retracement colour.
    m_nRetracementsColor = static_cast<int>(m_trendLooks[kTrendFibonacciRetracements].color);

    // Lower studies.
    const sLowerStudyValues& l = values.lower;
    std::vector<std::string> periods;
    std::vector<std::string> customPeriods;
    SplitByComma(Settings().GetString("STUDY AVG PERIOD"), periods);
    SplitByComma(Settings().GetString("STUDY CUSTOM AVG PERIOD"), customPeriods);
    auto& panes = m_drawManager.GetStudyCharts();
    std::string periodList;
    std::string customList;
    for (size_t t = 0; t < kStudyTypes; ++t) {
        const std::string period = std::to_string(l.m_periods[t]);
        const std::string custom = std::to_string(l.m_customPeriods[t]);
        // Entries are compared as text, and a missing one counts as changed. With only eight
        // stored entries, types 8 and 9 are marked and the list is completed when it is written
        // back.
        const bool periodChanged = t >= periods.size() || periods[t] != period;
        const bool customChanged = t >= customPeriods.size() || customPeriods[t] != custom;
        // Every pane of this type gets the new period, and empty slots are skipped. These are the
        // panes from before any layout change, which is handled further down.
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
        // The comma goes before every entry but the first, giving "a,b,c" with no trailing
        // separator. Both lists are rewritten in full at every OK, even if no period changed.
        periodList += (t == 0 ? "" : ",") + period;
        customList += (t == 0 ? "" : ",") + custom;
        if (kChoiceAlwaysWritten[t]) {
            // The old choice has to be compared before the SetInt below; after the store the two
            // would always be equal and the study would never be marked.
            studies[t] = studies[t] || Settings().GetInt(kChoiceKeys[t]) != l.m_choices[t];
            Settings().SetInt(kChoiceKeys[t], l.m_choices[t]);
        } else {
            // WriteInt stands on the left of || on purpose of order: with studies[t] first, a type
            // already marked by a changed period would skip the write and lose the new choice.
            studies[t] = WriteInt(kChoiceKeys[t], l.m_choices[t]) || studies[t];
        }
    }
    Settings().SetString("STUDY AVG PERIOD", periodList);
    Settings().SetString("STUDY CUSTOM AVG PERIOD", customList);
    for (const sLowerInt& field : kLowerInts) {
        if (WriteInt(field.key, l.*field.value)) {
            studies[static_cast<size_t>(field.study)] = true;
        }
    }
    for (const sLowerColor& field : kLowerColors) {
        if (WriteColor(field.key, l.*field.value)) {
            // The -1 row must be caught before the cast to size_t, which would turn it into a huge
            // index.
            if (field.study >= 0) {
                studies[static_cast<size_t>(field.study)] = true;
            } else {
                colors = true;
            }
        }
    }
    // Limits the count before it is used to walk the type array. The loop then compares only the
    // displayed entries: with two studies before and after, a change of the second type alone is
    // found at n = 1, while entries past the count are ignored.
    const int count = std::clamp(l.m_nDisplayedCount, 0, kMaxStudyPanes);
    bool layout = count != m_resizer.m_nStudyCount;
    for (int n = 0; n < count && !layout; ++n) {
        layout = l.m_displayedTypes[static_cast<size_t>(n)] != m_resizer.m_studyTypes[static_cast<size_t>(n)];
    }

    // Colours.
    const sColorSettingValues& c = values.colors;
    for (const sChartColor& field : kChartColors) {
        colors |= WriteColor(field.key, c.*field.value);
    }
    // Per-study colours raise the common colours flag and not the study's own, so they reach the
    // chart through ApplyColorSettings.
    for (size_t t = 0; t < kStudyTypes; ++t) {
        colors |= WriteColor(fmt::format("Study Data Color {}", t), c.m_studyData[t]);
        colors |= WriteColor(fmt::format("Study Label Color {}", t), c.m_studyLabel[t]);
    }

    // What changed, brought onto the chart.
    if (scrollStep) {
        UpdateScrollStep();
    }
    if (style) {
        ApplyPriceChartStyle();
    }
    // The resizer gets the new layout before the study charts are created and laid out. Only the
    // type keys below count are written, so the keys of panes no longer displayed keep their
    // earlier value.
    if (layout) {
        std::array<int, 10> types{};
        std::copy_n(l.m_displayedTypes.begin(), count, types.begin());
        m_resizer.SetStudyLayout(count, types);
        Settings().SetInt("Number of displayed study charts", count);
        for (int n = 0; n < count; ++n) {
            Settings().SetInt(fmt::format("Type of study chart {}", n), types[static_cast<size_t>(n)]);
        }
        m_drawManager.CreateStudyCharts();
        m_resizer.Layout();
    }
    // An empty "CurrentSymbol" means no chart is loaded; style, layout, colours and grid are still
    // applied, but no data is requested.
    const bool loaded = !Setting("CurrentSymbol").empty();
    // Opens a batch on all panes that is closed at the end of the method. A return added in
    // between would have to close it too.
    SetAllBatched(true);
    if (colors) {
        ApplyColorSettings();
    }
    if (grid) {
        SetStatus("Updating Grid...", 0);
        ApplyGrid();
        SetStatus("Ready...", ID_STATUS_INFO);
    }
    // Read after the first pass has stored the sheet's values, so these are the new choices, not
    // the ones in force when the sheet opened.
    const bool averagesShown = Settings().GetInt("MAs SHOW") == 1;
    const bool bandsShown = Settings().GetInt("BB STUDY SHOW") == 1;
    if (loaded && !colors && ((averagesShown && averages) || (!averagesShown && bandsShown && bands))) {
        ApplyAverageColors();
    }
    if (axis) {
        ApplyYAxisOrientation();
        MoveValueLabels();
    }
    if (points) {
        // The shown count is reset first because the scroll bar's page is set from it on the next
        // line.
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
        // Looks only at types now on screen, after any new layout. Changed RSI levels with nothing
        // but a volume pane displayed mark type 0, yet no study is redrawn here. The range test
        // comes before the index, so an unknown type is passed over.
        const bool studyMarked = std::any_of(m_resizer.m_studyTypes.begin(),
                                             m_resizer.m_studyTypes.begin() + m_resizer.m_nStudyCount,
                                             [&](int type) { return type >= 0 && type < kStudyTypes && studies[static_cast<size_t>(type)]; });
        if (layout || studyMarked) {
            // Charts are counted from 1 here, while panes is indexed from 0, so chart i is panes[i
            // - 1]. The control and title strip are set for each pane just before its Draw, since
            // both belong to that one pane.
            for (int i = 1; i <= m_resizer.m_nStudyCount; ++i) {
                ConfigureChartControl(Chart(i));
                m_drawManager.SetTitleStrip(m_resizer.IsTitleMinimized(i));
                if (auto& pane = panes[static_cast<size_t>(i - 1)]) {
                    pane->Draw();
                }
            }
        }
    }
    SetAllBatched(false);
}

} // namespace tw::charts
