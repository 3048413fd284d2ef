// The values the chart settings sheet edits, one struct per page, without a
// UI library: the view fills them from the settings store and its own
// members before the sheet opens and stores what changed after OK
// (CChartFormView::FillSettingValues / ApplySettingValues); the sheet's
// pages show and edit them. Colours are COLORREF (0x00BBGGRR) throughout.
#pragma once

#include "charts/base/HistStudyChart.h"
#include "charts/studies/TrendLook.h"
#include "platform/ColorRef.h"

#include <array>
#include <string>

namespace tw::charts {

// Names of the study types 0 to 9 in the sheet's lists.
extern const std::array<const char*, kStudyTypes> StudyNameTable;
// Trend kinds below this one may be drawn to the right edge or not; the
// others always are.
constexpr int kFirstAlwaysExtendedTrendKind = kTrendPitchfork;

// Ranges the pages' spins keep values in; typed values are clamped into
// them when a study is saved.
constexpr int kMinStudyPeriod = 2;
constexpr int kMaxStudyPeriod = 999;
constexpr int kMaxVolumeCustomPeriod = 32767;
constexpr int kMinStudyLevel = 2;
constexpr int kMaxStudyLevel = 99;

// The General page.
struct sGeneralSettingValues {
    int m_nScrollItems = 0;   // 1 .. 999
    int m_nScrollPercent = 0; // 1 .. 99
    int m_nScrollMode = -1;   // 0 by percent of the screen, 1 by items
    int m_nYAxisSide = -1;    // 0 left, 1 right
    int m_nScaleMode = -1;    // 0 flexible, 1 fixed
    int m_nResetNow = 0;      // recompute the fixed scale once
    int m_nChartType = 0;     // 0 H/L/O/C, 1 candlestick
    int m_nDataPoints = 0;    // index of the points table
    int m_nShowGrid = 0;
    int m_nGridStyle = 0;     // 0 short-dashed, 1 line
    bool operator==(const sGeneralSettingValues&) const = default;
};

inline bool operator==(const sTrendLook& a, const sTrendLook& b)
{
    return a.color == b.color && a.width == b.width && a.extendable == b.extendable;
}

// The Upper Studies page: moving averages, bands and trend-line looks.
struct sUpperStudyValues {
    int m_nShowAverages = 0;
    int m_nShowBands = 0;
    std::array<int, 3> m_nAveragePoints{};     // averages 1, 2, 3
    int m_nExponential = 0;
    std::array<int, 3> m_nAverageSelect{};     // averages 1, 2, 3
    int m_nExtendable = 0;                      // controls' copy of the kind's
    int m_nWidth = 0;                           // controls' copy of the kind's
    int m_nBandPeriod = 0;
    double m_dDeviations = 0;
    std::array<COLORREF, 3> m_averageColors{};
    COLORREF m_bandColor = 0;
    COLORREF m_background = 0;
    int m_nBitsPerPixel = 0;
    std::array<sTrendLook, kTrendKindCount> m_trends{};
    int m_nTrendKind = 0;
    int m_nWidthLimit = 10;
    bool operator==(const sUpperStudyValues&) const = default;
};

// The Lower Studies page: which studies show in which order, and each
// study's period, levels and colours.
struct sLowerStudyValues {
    int m_nShowVolumeAverage = 0;
    int m_nCurrentShown = 0;
    std::array<int, kStudyTypes> m_periods{};
    std::array<int, kStudyTypes> m_customPeriods{};
    std::array<int, kStudyTypes> m_choices{}; // 0 custom, 1 .. 3 a preset
    COLORREF m_rsiLowColor = 0;
    int m_nRsiLower = 0;
    COLORREF m_rsiUpColor = 0;
    int m_nRsiUpper = 0;
    COLORREF m_obvZeroColor = 0;
    COLORREF m_momentumZeroColor = 0;
    COLORREF m_roc100Color = 0;
    int m_nMacdShort = 0;
    int m_nMacdLong = 0;
    COLORREF m_macdSignalColor = 0;
    int m_nMacdCustomShort = 0;
    int m_nMacdCustomLong = 0;
    COLORREF m_macdHistogramColor = 0;
    int m_nStoFast = 0;
    int m_nStoUpper = 0;
    COLORREF m_stoUpColor = 0;
    int m_nStoLower = 0;
    COLORREF m_stoLowColor = 0;
    COLORREF m_stoDColor = 0;
    COLORREF m_stoKColor = 0;
    COLORREF m_volumeAverageColor = 0;
    COLORREF m_volumeLabelColor = 0;
    COLORREF m_negativeFlowColor = 0;
    COLORREF m_positiveFlowColor = 0;
    COLORREF m_mfiLowColor = 0;
    int m_nMfiLower = 0;
    COLORREF m_mfiUpColor = 0;
    int m_nMfiUpper = 0;
    COLORREF m_positiveDIColor = 0;
    COLORREF m_negativeDIColor = 0;
    int m_nDisplayedCount = 0;
    std::array<int, kStudyTypes> m_displayedTypes{};
    int m_nCurrentStudy = 0;
    bool operator==(const sLowerStudyValues&) const = default;
};

// The Colors page.
struct sColorSettingValues {
    int m_nIndicator = -1; // study type whose two colours the page shows
    int m_nBitsPerPixel = 0;
    COLORREF m_background = 0xFF00FF;
    COLORREF m_grid = 0xFF00FF;
    COLORREF m_priceData = 0xFF00FF;
    COLORREF m_priceLabel = 0xFF00FF;
    COLORREF m_candleUp = 0;
    COLORREF m_candleDown = 0;
    std::array<COLORREF, kStudyTypes> m_studyData{};
    std::array<COLORREF, kStudyTypes> m_studyLabel{};
    COLORREF m_priceBar = 0;
    bool operator==(const sColorSettingValues&) const = default;
};

// How the Lower Studies page shows a study's period: the properties box's
// caption, the period row's label (empty: the volume study's "Show
// average:" box stands there), up to three presets (caption and period;
// a null caption is no preset) and the custom choice's caption.
struct sStudyProperties {
    const char* caption;
    const char* periodLabel;
    std::array<const char*, 3> presetCaptions;
    std::array<int, 3> presetPeriods;
    const char* customCaption;
};
extern const std::array<sStudyProperties, kStudyTypes> StudyPropertiesTable;

// What the Lower Studies page's controls hold for the current study when
// it is saved: the texts of the custom edit and of the two level edits
// (which are MACD's short and long periods when its choice is custom), and
// whether "Fast" is checked.
struct sStudyControlTexts {
    std::string customPeriod;
    std::string upper;
    std::string lower;
    bool fast = false;
};
// Takes the study's values from the controls by its period choice: a
// preset's period (MACD's presets also set its short and long periods), or
// the custom period, and the levels and "Fast" where the study has them.
// Numbers are read as C's atoi reads them and clamped into the ranges the
// spins keep (periods 2 to 999, the volume study's custom period to 32767,
// levels and MACD's short and long periods 2 to 99).
void SaveStudyValues(sLowerStudyValues& values, int study, const sStudyControlTexts& controls);

// Everything the sheet edits, page by page.
struct sChartSettingValues {
    sGeneralSettingValues general;
    sUpperStudyValues upper;
    sLowerStudyValues lower;
    sColorSettingValues colors;
    bool operator==(const sChartSettingValues&) const = default;
};

} // namespace tw::charts
