/*
 * Feeds the price pane and the study panes from the history store and decides how much of them is
 * redone. RedrawAll reapplies the settings and then draws, Redraw just draws the shown window, and
 * OnNewRecords appends points or touches the last bar. The price pane goes ahead of the studies on
 * these paths, and for appended ticks its plot margins are copied to them. Study slots stay null
 * until CreateStudyCharts fills them, and the drawing loops step over null ones. Records count
 * from 0; the price pane is pane 0, while series and points count from 1.
 */
#include "charts/app/engine/HistChartDrawManager.h"

#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/base/ChartFormatters.h"
#include "charts/studies/ChartSettings.h"
#include "client_framework/PriceText.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cstdlib>

namespace tw::charts {

namespace {

// Batch of all eleven controls, ended on every path.
class CAllBatch {
public:
    // Batches nest: RedrawAll holds one while Redraw opens another, so the depth runs 1, 2, 1, 0
    // and the controls are told just at the first and last step.
    explicit CAllBatch(CHistChartDrawManager& draw) : m_draw(draw) { m_draw.SetAllBatched(true); }
    ~CAllBatch() { m_draw.SetAllBatched(false); }
    // A copy's destructor would end the same batch a second time.
    CAllBatch(const CAllBatch&) = delete;
    CAllBatch& operator=(const CAllBatch&) = delete;

private:
    CHistChartDrawManager& m_draw;
};

} // namespace

int StudyPeriodEntry(const std::vector<std::string>& list, int type)
{
    // The type itself is the index: with the list "14,10", type 1 gives 10. An entry without
    // leading digits reads as 0.
    if (type < 0 || type >= static_cast<int>(list.size())) {
        return kMissingStudyPeriod;
    }
    return std::atoi(list[static_cast<size_t>(type)].c_str());
}

int CHistChartDrawManager::ClampIndex(int i)
{
    const int count = m_pView->Store().GetRecordCount();
    // With no records the upper bound would be -1, and std::clamp is undefined when the upper
    // bound lies below the lower one; the inner max makes the answer 0 instead.
    return std::clamp(i, 0, std::max(count - 1, 0));
}

sTICK CHistChartDrawManager::GetHistoryRecord(int i)
{
    sTICK record;
    m_pView->Store().GetRecord(i, record); // clamps; empty leaves the default
    return record;
}

double CHistChartDrawManager::GetHigh(int i) { return HighOf(GetHistoryRecord(i)); }

double CHistChartDrawManager::GetLow(int i) { return LowOf(GetHistoryRecord(i)); }

// Goes by m_nDataType, while IsBarData asks the settings; code that uses both relies on the two
// agreeing.
double CHistChartDrawManager::HighOf(const sTICK& record) const
{
    return m_nDataType == 0 ? record.close : record.high;
}

double CHistChartDrawManager::LowOf(const sTICK& record) const { return m_nDataType == 0 ? record.close : record.low; }

double CHistChartDrawManager::GetOpen(int i)
{
    // A tick has one price, so its open is the close, read without fetching the whole record.
    return m_nDataType == 0 ? m_pView->Store().GetRecordClose(i) : GetHistoryRecord(i).open;
}

double CHistChartDrawManager::GetClose(int i) { return m_pView->Store().GetRecordClose(i); }

int64_t CHistChartDrawManager::GetVolume(int i) { return VolumeOf(GetHistoryRecord(i)); }

int64_t CHistChartDrawManager::VolumeOf(const sTICK& record) const
{
    switch (m_nDataType) {
    case 0:
    case 1:
        return record.lastSize;
    case 2:
    case 3:
    case 4:
        return record.volume;
    default:
        // GetInfoText leaves out the volume line for values below 1, so an unknown type shows
        // none.
        return 0;
    }
}

void CHistChartDrawManager::SetPriceBatched(bool begin)
{
    if (begin) {
        // The depth also counts batches of all controls, so a price batch opened inside one finds
        // it above 0 and leaves the control as it is.
        if (m_nPriceBatchDepth++ == 0) {
            m_pView->Chart(0).SetIsBatched(true);
        }
    } else if (m_nPriceBatchDepth > 0 && --m_nPriceBatchDepth == 0) {
        m_pView->Chart(0).SetIsBatched(false);
    }
}

void CHistChartDrawManager::SetAllBatched(bool begin)
{
    if (m_pView->Window() == nullptr) {
        return;
    }
    if (begin) {
        // A batch of all controls counts as a price batch too, at each nesting level, so that a
        // price batch ending inside it does not release the price control early.
        ++m_nPriceBatchDepth;
        if (m_nBatchDepth++ == 0) {
            for (int k = 0; k < kPaneCount; ++k) {
                m_pView->Chart(k).SetIsBatched(true);
            }
        }
        return;
    }
    // Takes back the count from the begin before the test below, so that what remains are price
    // batches. With one price batch open around this one the depth goes from 2 to 1, and pane 0
    // stays held until SetPriceBatched(false) brings it to 0.
    if (m_nPriceBatchDepth > 0) {
        --m_nPriceBatchDepth;
    }
    if (m_nBatchDepth > 0 && --m_nBatchDepth == 0) {
        for (int k = 0; k < kPaneCount; ++k) {
            // A price batch still open (trend drawing) keeps the price pane held.
            if (k != 0 || m_nPriceBatchDepth == 0) {
                m_pView->Chart(k).SetIsBatched(false);
            }
        }
    }
}

// Clears the counts without telling the controls. An end that still comes from a forgotten batch
// finds a depth of 0 and changes nothing.
void CHistChartDrawManager::ResetBatches()
{
    m_nBatchDepth = 0;
    m_nPriceBatchDepth = 0;
}

bool CHistChartDrawManager::IsBarData() const { return ChartSettings().dataType.Get() != 0; }

// One flag serves the study panes in turn, so the drawing loops set it right before a study draws
// or appends.
void CHistChartDrawManager::SetTitleMinimized(int pane)
{
    m_bTitleStrip = m_pView->Resizer().IsTitleMinimized(pane);
}

void CHistChartDrawManager::CreateStudyCharts()
{
    // Emptied first so that a smaller layout keeps no old study: going from three panes to one
    // leaves the second and third slots null.
    for (auto& study : m_studyCharts) {
        study.reset();
    }
    std::vector<std::string> periods;
    std::vector<std::string> customPeriods;
    SplitByComma(ChartSettings().studyPeriods.Get(), periods);
    SplitByComma(ChartSettings().studyCustomPeriods.Get(), customPeriods);
    if (!m_studyFactory) {
        return;
    }
    // Bounds the count before it is used as an index. Study k draws on control k and sits in slot
    // k - 1, because control 0 belongs to the price pane.
    const int count = std::clamp(m_pView->Resizer().m_nStudyCount, 0, kMaxStudyPanes);
    for (int k = 1; k <= count; ++k) {
        const int type = m_pView->Resizer().m_studyTypes[static_cast<size_t>(k - 1)];
        std::unique_ptr<CHistStudyChart> study = m_studyFactory(type);
        if (!study) {
            // The slot stays null and later studies are not moved up, so pane numbers still match
            // the resizer's type list.
            continue;
        }
        study->Attach(m_pView, &m_pView->Chart(k), k);
        // The lists are indexed by study type, not by pane, so two panes of the same type get the
        // same period.
        study->SetPeriod(StudyPeriodEntry(periods, type));
        study->SetCustomPeriod(StudyPeriodEntry(customPeriods, type));
        m_studyCharts[static_cast<size_t>(k - 1)] = std::move(study);
    }
}

void CHistChartDrawManager::RedrawAll()
{
    // A full rebuild clears the mark that DeleteRecord sets.
    m_bEdited = false;
    {
        CAllBatch batch(*this);
        // Has to come before Redraw: it makes the labels anew and empties the series that the draw
        // then fills.
        m_priceChart.ApplySettings();
        for (int k = 1; k <= m_pView->Resizer().m_nStudyCount; ++k) {
            m_pView->Look().ConfigureChartControl(m_pView->Chart(k));
        }
        // The old point belonged to the window shown before. Cleared ahead of Redraw, which hands
        // the point to the markers.
        m_nCrosshairPoint = kNoCrosshair;
        // The view has shown the newest records in its viewport.
        if (m_pView->Store().GetRecordCount() > 0) {
            Redraw();
            UpdateChartTitles();
        }
    }
    // Runs after the block above has closed its batch, so the controls are released by then unless
    // an outer batch is open.
    m_pView->Look().ApplyYAxisOrientation();
}

void CHistChartDrawManager::Redraw()
{
    CAllBatch batch(*this);
    m_priceChart.Draw();
    for (int k = 1; k <= m_pView->Resizer().m_nStudyCount; ++k) {
        if (auto& study = m_studyCharts[static_cast<size_t>(k - 1)]) {
            SetTitleMinimized(k);
            study->Draw();
        }
    }
    // Cleared after the studies have drawn, so the price pane and the studies alike still see the
    // request during this redraw.
    m_bRescaleAll = false;
    // Starts at the price pane and includes panes without a study, so the crosshair lines agree.
    // kNoCrosshair is passed on as well.
    for (int k = 0; k <= m_pView->Resizer().m_nStudyCount; ++k) {
        m_pView->Chart(k).ChartArea().Markers().Item("x").Index().SetPoint(m_nCrosshairPoint);
    }
}

void CHistChartDrawManager::OnNewRecords(int n)
{
    CAllBatch batch(*this);
    const int studies = m_pView->Resizer().m_nStudyCount;
    // Bars and ticks part here. A new bar redraws the price pane and the studies in full, while
    // new ticks redraw the price pane and let the studies append n points.
    if (IsBarData()) {
        if (n != 0) {
            m_priceChart.Draw();
            for (int k = 1; k <= studies; ++k) {
                if (auto& study = m_studyCharts[static_cast<size_t>(k - 1)]) {
                    SetTitleMinimized(k);
                    study->Draw();
                }
            }
        } else {
            // With n at 0 the newest bar has changed in place; its values are written to the price
            // pane and the studies keep theirs until their next draw.
            m_priceChart.UpdateLastBar();
        }
        return;
    }
    if (n <= 0) {
        return;
    }
    m_priceChart.Draw();
    CChartControl& price = m_pView->Chart(0);
    // Read after the price pane's draw, which sets these margins from the width of its value
    // labels. Copying them keeps the same point at the same x in the panes below, also in panes
    // without a study.
    const double left = price.ChartArea().PlotArea().Left().Value();
    const double right = price.ChartArea().PlotArea().Right().Value();
    for (int k = 1; k <= studies; ++k) {
        if (auto& study = m_studyCharts[static_cast<size_t>(k - 1)]) {
            SetTitleMinimized(k);
            study->AppendPoints(n);
        }
        CChartPlotArea& plot = m_pView->Chart(k).ChartArea().PlotArea();
        plot.Left().SetValue(left);
        plot.Right().SetValue(right);
    }
    if (m_nCrosshairPoint != kNoCrosshair) {
        for (int k = 0; k <= studies; ++k) {
            m_pView->Chart(k).ChartArea().Markers().Item("x").Index().SetPoint(m_nCrosshairPoint);
        }
    }
}

void CHistChartDrawManager::GetInfoText(int point, std::string& text)
{
    CChartControl& price = m_pView->Chart(0);
    const CChartData& data = price.ChartGroups().Item(1).Data();
    const double hole = data.HoleValue();
    // Turns the point into a record index: point 3 in a window that starts at record 120 is record
    // 122.
    const int r = static_cast<int>(data.X(1, point)) + m_pView->FirstShownRecord() - 1;
    const CChartData& trends = price.ChartGroups().Item(2).Data();
    // The same three series hold either the averages 1 to 3 or the bands, in the order lower,
    // upper, middle.
    const double y1 = trends.Y(1, point);
    const double y2 = trends.Y(2, point);
    const double y3 = trends.Y(3, point);
    const int code = m_pView->Store().DisplayCode;

    std::string priceLine;
    if (m_nDataType != 0) {
        priceLine = fmt::format("Hi: {}, Low: {}, Open: {}, Close: {}", FormatPrice(GetHigh(r), code),
                                FormatPrice(GetLow(r), code), FormatPrice(GetOpen(r), code),
                                FormatPrice(GetClose(r), code));
    } else {
        priceLine = "Price: " + FormatPrice(GetClose(r), code);
    }
    std::string volume;
    if (const int64_t v = GetVolume(r); v >= 1) {
        volume = "Volume: " + FormatWithThousands64(v);
    }
    std::string stamp;
    FormatRecordStamp(r, stamp, true);
    std::string time;
    switch (m_nDataType) {
    case 2:
        time = "Date: " + stamp;
        break;
    case 3:
        time = "Week ending " + stamp;
        break;
    case 4:
        time = "Month ending " + stamp;
        break;
    default:
        time = "Time: " + stamp;
        break;
    }
    std::string averages;
    if (ChartSettings().averagesShown.Get() == 1) {
        const double values[] = {y1, y2, y3};
        for (int m = 1; m <= 3; ++m) {
            // A hole means the average has no value at this point, so its entry is left out.
            if (ChartSettings().averageSelect.Get(m) == 1 && values[m - 1] != hole) {
                averages += fmt::sprintf("MA%d: %.2f  ", m, values[m - 1]);
            }
        }
    }
    if (ChartSettings().bandsShown.Get() == 1) {
        if (y1 != hole) {
            // Assigned, not appended: the series hold bands now, so text made from them as
            // averages is replaced.
            averages = "Bands:" + fmt::sprintf(" lower: %.2f  ", y1);
        }
        if (y3 != hole) {
            averages += fmt::sprintf("middle: %.2f  ", y3);
        }
        if (y2 != hole) {
            averages += fmt::sprintf("upper: %.2f", y2);
        }
    }
    text = priceLine + "\n" + (volume.empty() ? "" : volume + "  ") + time;
    if (!averages.empty()) {
        text += "\n" + averages;
    }
    for (int k = 1; k <= m_pView->Resizer().m_nStudyCount; ++k) {
        const CChartData& study = m_pView->Chart(k).ChartGroups().Item(1).Data();
        // A pane without a study (or not drawn yet) has no such point.
        if (point > study.NumPoints(1)) {
            continue;
        }
        const double w = study.Y(1, point);
        if (w == study.HoleValue()) {
            continue;
        }
        const double second = study.Y(2, point);
        const double third = study.Y(3, point);
        switch (m_pView->Resizer().m_studyTypes[static_cast<size_t>(k - 1)]) {
        case kStudyRSI:
            text += fmt::sprintf("\nRSI: %.1f", w);
            break;
        case kStudyMomentum:
            text += fmt::sprintf("\nMomentum: %.2f", w);
            break;
        case kStudyRateOfChange:
            text += fmt::sprintf("\nROC: %.1f", w);
            break;
        case kStudyOnBalanceVolume:
            text += "\nOBV: " + FormatRoundedWithThousands(static_cast<int>(w));
            break;
        case kStudyMACD:
            text += fmt::sprintf("\nMACD: %.3f", w);
            if (second != study.HoleValue()) {
                text += fmt::sprintf(" Signal: %.3f", second);
            }
            break;
        case kStudyStochastic:
            text += ChartSettings().lowerStudies.stoFast.Get() > 0 ? "\nFast " : "\nSlow ";
            // A doubled percent sign prints as one, giving for example "STO%K: 80.0".
            text += fmt::sprintf("STO%%K: %.1f", w);
            if (second != study.HoleValue()) {
                text += fmt::sprintf(" STO%%D: %.1f", second);
            }
            break;
        case kStudyMoneyFlow:
            text += "\nMoney Flow: " + AbbreviateNumber(w) + ", pos: " + AbbreviateNumber(second) +
                    ", neg: " + AbbreviateNumber(third);
            break;
        case kStudyMoneyFlowIndex:
            text += fmt::sprintf("\nMFI: %.1f", w);
            break;
        case kStudyADX:
            text += fmt::sprintf("\nADX: %.1f, +DI: %.1f, -DI: %.1f", w, second, third);
            break;
        default: // volume, and types without a pane, add nothing
            break;
        }
    }
}

void CHistChartDrawManager::DrawTrends()
{
    if (m_drawTrends) {
        m_drawTrends();
    }
}

// Nothing is redrawn here; the panes show the record until a draw follows.
void CHistChartDrawManager::DeleteRecord(int i)
{
    m_bEdited = true;
    m_pView->Store().RemoveRecord(i);
}

void CHistChartDrawManager::UpdateChartTitles()
{
    m_priceChart.UpdateTitle();
    for (auto& study : m_studyCharts) {
        if (study) {
            study->UpdateTitle();
        }
    }
}

COleDateTime CHistChartDrawManager::GetRecordDateTime(int i, int* microseconds)
{
    static const COleDateTime kDefault = MakeDateTime({1980, 1, 1, 12, 0, 0});
    COleDateTime value = kDefault;
    int micro = 0;
    CChartHistRequest& store = m_pView->Store();
    store.ForEachRecord(i, i, [&](int index, const sTICK& record) {
        // A read that lands on a neighbouring record is not accepted, so an index outside the
        // store keeps the default time.
        if (index == i) {
            value = record.time;
            micro = record.microseconds;
        }
    });
    if (microseconds != nullptr) {
        *microseconds = micro;
    }
    return value;
}

void CHistChartDrawManager::FormatRecordDate(int i, std::string& text)
{
    // Clamped first, so an index past the end gives the last record's date, and just an empty
    // store gives the default one. FormatRecordStamp does not clamp.
    text = GetRecordDateTime(ClampIndex(i)).Format("%Y/%m/%d");
}

void CHistChartDrawManager::FormatRecordTime(int i, std::string& text)
{
    text = GetRecordDateTime(ClampIndex(i)).Format("%H:%M:%S min");
}

void CHistChartDrawManager::FormatRecordStamp(int i, std::string& text, bool withMicroseconds)
{
    int micro = 0;
    const COleDateTime value = GetRecordDateTime(i, &micro);
    switch (m_nDataType) {
    case 0:
        text = value.Format("%H:%M:%S");
        if (withMicroseconds) {
            // Padded to six digits so that the fraction reads correctly: 1500 microseconds after
            // 09:30:00 gives "09:30:00.001500".
            text = fmt::sprintf("%s.%06d", text, micro);
        }
        break;
    case 1:
        text = value.Format("%H:%M:%S");
        break;
    case 2:
    case 3:
    case 4:
        text = value.Format("%Y/%m/%d");
        break;
    default:
        text = "00:00:00";
        break;
    }
}

} // namespace tw::charts
