/*
 * Connects the chart view's logic to Qt widgets in both directions. Mouse, scroll, timer and
 * resize events are passed on to the view, and the view's calls come back through the window
 * interface to place panes, set the scroll bar, measure text and open menus. The callbacks use
 * m_view, so it is assigned before the view learns of the window, and the timers are stopped
 * before it is released. Printing works on separate copies of the panes, while the settings
 * command carries values from the view to a sheet and back.
 */
#include "charts/app/ui/ChartFormWnd.h"

#include "charts/app/engine/MainFrame.h"
#include "charts/app/ui/SettingSheet.h"
#include "charts/app/engine/ChartStudies.h"
#include "platform/Registry.h"
#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PrintJob.h"

#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace tw::charts {

CChartFormWnd::CChartFormWnd(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setObjectName("chartView");
    for (int k = 0; k < kPaneCount; ++k) {
        m_charts[static_cast<size_t>(k)] = new CChart2D(this, kFirstPaneId + k);
    }
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    DrawScrollBarInBands(*m_scrollBar);
    m_scrollBar->setObjectName("chartScrollBar");
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(action); });
    connect(m_scrollBar, &QScrollBar::sliderReleased, this,
            [this] { m_view->OnHScroll(4, m_scrollBar->sliderPosition()); });
    // The panes and the scroll bar must exist by now, because SetWindow hands the view an
    // interface that reaches into them. m_view is assigned before that call since ScrollBarChanged
    // itself goes through it.
    m_view = std::make_unique<CChartFormView>(&m_frame, m_frame.Store());
    m_view->SetWindow(this);
    InstallStudies(*m_view);
    m_frame.SetView(m_view.get());
    for (int k = 0; k < kPaneCount; ++k) {
        CChart2D* pane = m_charts[static_cast<size_t>(k)];
        const int id = pane->GetDlgCtrlID();
        pane->SetMouseDownHandler([this, id, pane](int button, int shift, int x, int y) {
            // Context menus open where the click was.
            m_lastClick = pane->mapToGlobal(QPoint(x, y));
            // Called after m_lastClick is stored, because a menu opened during this call is placed
            // there by TrackPopupMenu.
            m_view->OnChartMouseDown(id, button, shift, x, y);
        });
        pane->SetMouseMoveHandler(
            [this, id](int button, int shift, int x, int y) { m_view->OnChartMouseMove(id, button, shift, x, y); });
        pane->SetMouseUpHandler(
            [this, id](int button, int shift, int x, int y) { m_view->OnChartMouseUp(id, button, shift, x, y); });
    }
    // The border drag line: a dotted strip over the panes while it is drawn.
    m_trackingLine = new QWidget(this);
    m_trackingLine->setObjectName("chartTrackingLine");
    m_trackingLine->setStyleSheet("background-color: #808080;");
    m_trackingLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_trackingLine->hide();
}

CChartFormWnd::~CChartFormWnd()
{
    // The view is told first, while the panes and timers it can reach through this window still
    // exist. The frame then drops its pointer before m_view is destroyed with the members.
    m_view->OnDestroy();
    m_frame.SetView(nullptr);
    // The timers are children of this widget and are deleted only by the QWidget destructor, after
    // m_view is gone, so they are stopped here.
    for (auto& [id, timer] : m_timers) {
        timer->stop();
    }
}

CChartControl& CChartFormWnd::Pane(int k)
{
    // This returns a reference and so has to name some pane: an index out of range gives the
    // nearest one, -1 the first. MovePane ignores such an index and PaneRect answers it with an
    // empty rectangle.
    return m_charts[static_cast<size_t>(std::clamp(k, 0, kPaneCount - 1))]->Control();
}

void CChartFormWnd::MovePane(int k, const sPaneRect& rect)
{
    if (k < 0 || k >= kPaneCount) {
        return;
    }
    CChart2D* pane = m_charts[static_cast<size_t>(k)];
    pane->setGeometry(rect.x, rect.y, rect.width, rect.height);
    // The control keeps a size of its own, which has to follow the widget's geometry. A height of
    // zero is how a pane is hidden.
    pane->Control().SetWindowSize(rect.width, rect.height);
    pane->setVisible(rect.height > 0);
}

sPaneRect CChartFormWnd::PaneRect(int k) const
{
    if (k < 0 || k >= kPaneCount) {
        return {};
    }
    const QRect r = m_charts[static_cast<size_t>(k)]->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

int CChartFormWnd::ScrollBarHeight() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void CChartFormWnd::PlaceScrollBar(const sPaneRect& rect)
{
    m_scrollBar->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

void CChartFormWnd::ScrollBarChanged(const CChartScrollBar& bar)
{
    // The bar is being set from the view's state, so its signals are held back and nothing done
    // here returns to the view as a user's action.
    const QSignalBlocker block(m_scrollBar);
    // The range goes first because setValue clamps to the range in force: moving to 500 while the
    // old maximum is 300 would stop at 300.
    m_scrollBar->setRange(bar.Min(), bar.Limit());
    m_scrollBar->setPageStep(std::max(bar.Page(), 1));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(bar.Pos());
    // The layout is run again only when the visibility flips, not at each change of position.
    if (m_scrollBar->isVisible() != bar.IsVisible()) {
        m_scrollBar->setVisible(bar.IsVisible());
        // The panes give up the scroll bar's height.
        m_view->Resizer().Layout();
    }
}

void CChartFormWnd::OnScrollAction(int action)
{
    // The view takes a numeric scroll code: 0 and 1 for single steps, 2 and 3 for pages, 5 while
    // the slider is dragged, 6 and 7 for the two ends. Code 4, the end of a drag, is sent by the
    // sliderReleased connection instead.
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = 0;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = 2;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = 3;
        break;
    case QAbstractSlider::SliderMove:
        code = 5;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = 6;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = 7;
        break;
    default:
        return;
    }
    // Qt emits actionTriggered once sliderPosition has moved but before the value takes it over,
    // so the position written back below wins. If a step moves the slider from 10 to 11 and the
    // view settles on 12, the bar ends at 12.
    m_view->OnHScroll(code, m_scrollBar->sliderPosition());
    // The view decides the position; the bar shows it.
    m_scrollBar->setSliderPosition(m_view->Viewport().ScrollBar().Pos());
}

void CChartFormWnd::SetTimer(int id, int milliseconds)
{
    // The lookup adds a null entry for a new id, and the reference lets the new timer be stored in
    // it. A known id reuses its timer, and start() restarts it with the new interval; it repeats
    // until KillTimer.
    QTimer*& timer = m_timers[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { m_view->OnTimer(id); });
    }
    timer->start(milliseconds);
}

void CChartFormWnd::KillTimer(int id)
{
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        // The timer stays in the map, stopped, so that a later SetTimer with this id reuses it and
        // its connection.
        it->second->stop();
    }
}

namespace {

QFont LabelFont(const CChartFont& font)
{
    QFont qfont(QString::fromStdString(font.Name()));
    // setPointSizeF needs a size above zero, so a font without one is drawn at 8 points.
    qfont.setPointSizeF(font.Size() > 0 ? font.Size() : 8);
    qfont.setBold(font.Bold());
    qfont.setItalic(font.Italic());
    return qfont;
}

} // namespace

int CChartFormWnd::MeasureText(const CChartFont& font, const std::string& text) const
{
    // What LabelFont reads of the font, then the text, put together in
    // place (the value axis's ends are measured at every drawing): the
    // size's bits (equal bits, the same size) and the style, of fixed
    // width, then the name's length and the name, then the text.
    const double size = font.Size();
    const auto nameLength = static_cast<uint32_t>(font.Name().size());
    // The name's length keeps name and text apart: without it, name "Arial" with text "12" and
    // name "Arial1" with text "2" would share one key and one width. Any further property
    // LabelFont comes to read must be added to the key too.
    char head[sizeof size + 2 + sizeof nameLength];
    std::memcpy(head, &size, sizeof size);
    head[sizeof size] = font.Bold() ? '1' : '0';
    head[sizeof size + 1] = font.Italic() ? '1' : '0';
    std::memcpy(head + sizeof size + 2, &nameLength, sizeof nameLength);
    std::string key;
    key.reserve(sizeof head + font.Name().size() + text.size());
    key.append(head, sizeof head).append(font.Name()).append(text);
    if (auto found = m_widths.find(key); found != m_widths.end()) {
        return found->second;
    }
    // A full cache is emptied as a whole rather than entry by entry; the texts in use are measured
    // once more and fill it again.
    if (m_widths.size() >= kMostWidths) {
        m_widths.clear();
    }
    const int width = QFontMetrics(LabelFont(font)).horizontalAdvance(QString::fromStdString(text));
    m_widths.emplace(std::move(key), width);
    return width;
}

int CChartFormWnd::TextLineHeight(const CChartFont& font) const
{
    return QFontMetrics(LabelFont(font)).height();
}

void CChartFormWnd::Invalidate()
{
    for (CChart2D* chart : m_charts) {
        chart->update();
    }
}

namespace {

CMenu ToMenu(const ChartMenu& items)
{
    CMenu menu;
    for (const sChartMenuItem& item : items) {
        // The popup is tested first, so an item with a submenu becomes a popup whatever its id. Of
        // the rest, id 0 means a separator.
        if (!item.popup.empty()) {
            menu.AppendPopup(item.text, ToMenu(item.popup));
        } else if (item.id == 0) {
            menu.AppendSeparator();
        } else {
            menu.AppendItem(item.text, item.id);
            menu.EnableItem(item.id, item.enabled);
        }
    }
    return menu;
}

} // namespace

uint32_t CChartFormWnd::TrackPopupMenu(const ChartMenu& items)
{
    // Stays 0 when the menu is closed without a choice. That cannot be confused with an item,
    // since ToMenu turns id 0 into a separator.
    uint32_t chosen = 0;
    QMenu* menu = BuildQMenu(ToMenu(items), this, [&chosen](uint32_t id) { chosen = id; });
    menu->setObjectName("chartContextMenu");
    menu->exec(m_lastClick);
    menu->deleteLater();
    return chosen;
}

void CChartFormWnd::DrawTrackingLine(int y)
{
    // Drawn twice at one place it is gone, as an XOR line would be.
    if (m_trackingLine->isVisible() && m_trackingLine->y() == y) {
        m_trackingLine->hide();
        return;
    }
    // There is one strip, so a call with another y moves it: after 100 and then 120 only the line
    // at 120 shows. It is raised because the panes are siblings that could cover it.
    m_trackingLine->setGeometry(0, y, width(), 2);
    m_trackingLine->raise();
    m_trackingLine->show();
}

void CChartFormWnd::SetSplitterCursor(bool splitter)
{
    for (CChart2D* chart : m_charts) {
        chart->setCursor(splitter ? Qt::SplitVCursor : Qt::ArrowCursor);
    }
}

void CChartFormWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->OnSize(0, event->size().width(), event->size().height());
}

namespace {

// One page per copy the dialog asked for.
class CChartPrintout : public IPrintable {
public:
    // Only references to the window and the copies are held, so both must outlive the print job;
    // OnPrint keeps them alive as it waits in PrintDocument.
    CChartPrintout(CChartFormWnd& window, std::vector<std::unique_ptr<CChartControl>>& copies, int pages)
        : m_window(window), m_copies(copies), m_pages(pages)
    {
    }
    void OnBeginPrinting(QPainter&, CPrintInfo& info) override
    {
        info.maxPage = m_pages;
        info.toPage = std::min(info.toPage, m_pages);
    }
    void OnPrint(QPainter& dc, CPrintInfo& info) override
    {
        const int dpi = dc.device() != nullptr ? dc.device()->logicalDpiX() : 96;
        m_window.PrintPage(dc, info.rectDraw, dpi, m_copies);
    }
    void OnEndPrinting(QPainter&, CPrintInfo&) override {}

private:
    CChartFormWnd& m_window;
    std::vector<std::unique_ptr<CChartControl>>& m_copies;
    int m_pages;
};

} // namespace

bool CChartFormWnd::OnPrint()
{
    CPrintDialog dialog(false, this);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return false;
    }
    const sPrintChoice choice = dialog.GetChoice();
    std::vector<std::unique_ptr<CChartControl>> copies;
    // The bound is inclusive because pane 0 comes before the studies: with two studies, panes 0, 1
    // and 2 are copied. A pane that yields no copy is left out.
    for (int k = 0; k <= m_view->Resizer().m_nStudyCount; ++k) {
        if (auto copy = m_view->CreatePrintCopy(k)) {
            copies.push_back(std::move(copy));
        }
    }
    m_frame.SetStatusText("Print...", ID_STATUS_INFO);
    CChartPrintout printout(*this, copies, std::max(choice.copies, 1));
    CPrintJob job(choice, "Chart");
    return job.PrintDocument(printout);
}

bool CChartFormWnd::OnSettings()
{
    // The sheet's OK and what is written here from it are one save.
    bool applied = false;
    const RegResult saved = WriteSettings([&] {
        CSettingSheet sheet(this);
        sChartSettingValues values;
        m_view->FillSettingValues(values);
        sheet.Fill(values);
        m_view->SetSettingsOpen(true);
        const int result = sheet.DoModal();
        // Cleared before the result is looked at, so that both the cancel path and the OK path run
        // with the sheet marked as closed.
        m_view->SetSettingsOpen(false);
        if (result != CDialog::kIdOk) {
            m_view->OnSettingsCancelled();
            return true;
        }
        m_view->ApplySettingValues(sheet.Values());
        applied = true;
        return true;
    });
    return applied && saved.Ok();
}

void CChartFormWnd::PrintPage(QPainter& painter, const QRect& page, int dpi,
                              const std::vector<std::unique_ptr<CChartControl>>& copies)
{
    double H = 0;
    double W = 0;
    for (const auto& copy : copies) {
        H += copy->WindowHeight();
        W = std::max<double>(W, copy->WindowWidth());
    }
    // With no copies, or none with a size, the divisions below would be by zero; only the header
    // is drawn then.
    if (H > 0 && W > 0) {
        const double hr = page.width();
        const double vr = page.height();
        // Relatively taller than the page: fit the height, centre across.
        const double scale = W * vr < H * hr ? vr / H : hr / W;
        const double left = page.left() + (hr - W * scale) / 2;
        const double top = page.top() + (vr - H * scale) / 2;
        double y = 0;
        for (const auto& copy : copies) {
            painter.save();
            // y counts in unscaled chart units and is scaled here: at 1.5, a pane below one 600
            // high starts 900 under the top. The save and restore around each copy keep the
            // transforms from adding up.
            painter.translate(left, top + y * scale);
            painter.scale(scale, scale);
            painter.setClipRect(QRectF(0, 0, copy->WindowWidth(), copy->WindowHeight()));
            PaintChart(*copy, painter);
            painter.restore();
            y += copy->WindowHeight();
        }
    }
    // The header: 10 points Times New Roman, centred over 20 inches' width
    // as the page's own width allows, one line down.
    painter.save();
    QFont font("Times New Roman");
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = QString::fromStdString(m_view->PrintHeaderText(std::time(nullptr)));
    // Measured against the painter's device, since 10 points are far more pixels on a printer than
    // on the screen.
    const QFontMetrics metrics(font, painter.device());
    const int width = metrics.horizontalAdvance(text);
    // At 600 dpi, 20 inches are 12000 pixels, so a page 5000 wide is the limit, and a text of 1000
    // starts 2000 in. A text wider than that starts at the page's left edge instead of before it.
    const int x = std::max(page.left(), page.left() + (std::min(page.width(), 20 * dpi) - width) / 2);
    painter.drawText(x, page.top() + metrics.height(), text);
    painter.restore();
}

} // namespace tw::charts
