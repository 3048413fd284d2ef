/*
 * Puts the chart window into the application frame and builds its ribbon and commands. The
 * constructor stores the handlers that create the view, print and open the settings; they look at
 * m_form when called, so they do nothing while there is no chart window. BuildRibbon adds the
 * controls, and AddCommands ties their ids to the frame's methods. The zoom control is one button
 * object shared by a paint function and a mouse filter, so what is drawn and what is hit come from
 * the same rectangles.
 */
#include "charts/app/ui/ChartsMainFrame.h"

#include "charts/base/ChartConstants.h"
#include "charts/app/ui/ChartFormWnd.h"
#include "charts/studies/ChartSettings.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "client_framework/ui/RibbonAdders.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace tw::charts {

namespace {

// Feeds the plus-minus button the mouse of its ribbon area and sends its
// commands to the frame window.
class CPlusMinusMouse : public QObject {
public:
    // The area is the parent and deletes this filter with itself. The button and the window are
    // held by reference and must live as long as the area does.
    CPlusMinusMouse(CKorvexRibbonPlusMinusButton& button, CKorvexFrameWnd& window, QWidget* area)
        : QObject(area), m_button(button), m_window(window), m_area(area)
    {
        // Without tracking, Qt sends moves only while a mouse button is held, and the hover state
        // could not follow the pointer.
        area->setMouseTracking(true);
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (mouse == nullptr) {
            // Leave is not a mouse event and carries no position, so a point outside the button
            // stands for it. False is returned so that the area still handles the event itself.
            if (event->type() == QEvent::Leave && m_button.OnMouseMove(-1, -1)) {
                m_area->update();
            }
            return false;
        }
        const QPoint p = mouse->position().toPoint();
        switch (event->type()) {
        case QEvent::MouseMove:
            if (m_button.OnMouseMove(p.x(), p.y())) {
                m_area->update();
            }
            return true;
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_button.OnLButtonDown(p.x(), p.y());
                m_area->update();
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton) {
                // The button decides from the release point whether a command results, and 0 means
                // none. The area is marked for repaint before the command runs.
                const uint32_t command = m_button.OnLButtonUp(p.x(), p.y());
                m_area->update();
                if (command != 0) {
                    m_window.OnCommand(command);
                }
            }
            return true;
        default:
            return false;
        }
    }

private:
    CKorvexRibbonPlusMinusButton& m_button;
    CKorvexFrameWnd& m_window;
    QWidget* m_area;
};

void PaintPlusMinus(CKorvexRibbonPlusMinusButton& button, QPainter& painter, const QRect& rect, bool enabled)
{
    // Set again at each paint, so the boxes the mouse filter tests are those last drawn.
    // sButtonRect has exclusive right and bottom edges, hence the added one: a QRect from 0 with
    // width 72 has right() 71 and gives 72.
    button.SetRect({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
    if (button.Rect().IsEmpty()) {
        return;
    }
    const QPalette palette = QApplication::palette();
    const sButtonRect text = button.TextArea();
    painter.setPen(enabled ? palette.color(QPalette::ButtonText) : palette.color(QPalette::Disabled, QPalette::Text));
    // In a narrow area the text's right edge can fall before its left, so the width is held at
    // zero or more; the caption is then shortened to fit.
    const QRect textRect(text.left, text.top, std::max(text.right - text.left, 0), text.bottom - text.top);
    const QString caption =
        painter.fontMetrics().elidedText(QString::fromStdString(button.Text()), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
    const QColor face = palette.color(QPalette::Button);
    const QColor light = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    const std::pair<int, sButtonRect> boxes[] = {{CKorvexRibbonPlusMinusButton::kPlus, button.PlusBox()},
                                                 {CKorvexRibbonPlusMinusButton::kMinus, button.MinusBox()}};
    for (const auto& [part, box] : boxes) {
        const QRect r(box.left, box.top, box.right - box.left, box.bottom - box.top);
        painter.fillRect(r, face);
        // Swapping the light and dark edges makes the pressed box look sunken; the other keeps its
        // raised look.
        const bool sunken = button.Pressed() == part;
        const QColor topLeft = sunken ? shadow : light;
        const QColor bottomRight = sunken ? light : shadow;
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(enabled ? palette.color(QPalette::ButtonText)
                               : palette.color(QPalette::Disabled, QPalette::Text));
        painter.drawText(r, Qt::AlignCenter, part == CKorvexRibbonPlusMinusButton::kPlus ? "+" : "-");
    }
}

} // namespace

CChartsMainFrame::CChartsMainFrame(CKorvexWinAppEx* app)
    : CMainFrame(app),
      CHistoryFrameUi(*this, {ID_RIBBON_SYMBOL_COMBO, ID_RIBBON_DATA_TYPE, ID_RIBBON_CHART_INTERVAL,
                              ID_RIBBON_MORE_DATA_SETTINGS, ChartSettings().DataSettingsKeys(), true})
{
    MakeView = [this] { return CreateView(); };
    PrintHandler = [this] {
        if (m_form != nullptr) {
            m_form->OnPrint();
        }
    };
    SettingsHandler = [this] {
        // The ribbon's chart style follows a style chosen in the sheet.
        if (m_form != nullptr && m_form->OnSettings()) {
            // Runs only after OK with the values saved, so a cancelled sheet leaves the combo as
            // it was.
            SelectComboIndex(ID_RIBBON_CHART_STYLE, ChartSettings().candleStyle.Get());
        }
    };
}

CChartsMainFrame::~CChartsMainFrame() = default;

bool CChartsMainFrame::CreateView()
{
    CKorvexFrameWnd* window = FrameWindow();
    if (window == nullptr) {
        return true; // no window (tests of the logic): no view
    }
    m_form = new CChartFormWnd(*this, window);
    // The callback clears m_form, which the null checks in the print and settings handlers depend
    // on. The view is installed before its initial update runs.
    InstallView(m_form, [this] { m_form = nullptr; });
    m_form->View().OnInitialUpdate();
    return true;
}

int CChartsMainFrame::OnCreate()
{
    // The base class goes first, and its -1 is passed on, so no ribbon is built for a frame that
    // could not be created.
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    CreateRibbon();
    return 0;
}

void CChartsMainFrame::BuildRibbon()
{
    CKorvexFrameWnd& window = *FrameWindow();
    CRibbonCategory* home = window.Ribbon().FindCategory(kHomeCategory);
    if (home == nullptr) {
        return;
    }
    // Panels are added in the order they are to appear. This one is only created here and is
    // handed to FinishRibbon after the others are filled.
    CRibbonPanel* symbolPanel = home->AddPanel("Press Enter To Load Symbol");
    CRibbonPanel* edit = home->AddPanel("Edit");
    AddRibbonButton(window, edit, ID_BUTTON_RIBBON_SETTINGS, "Settings", 3);
    AddRibbonButton(window, edit, ID_BUTTON_RIBBON_PRINT, "Print", 4);
    AddRequestPanel(*home);

    CRibbonPanel* view = home->AddPanel("View");
    AddRibbonButton(window, view, ID_RIBBON_PRICE_BAR, "Price Bar", -1);
    view->AddLabel(ID_RIBBON_LABEL_CHART_STYLE, "Chart Style");
    int zoomWidth = 0;
    int zoomHeight = 0;
    const QFontMetrics metrics(window.font());
    CKorvexRibbonPlusMinusButton::GetIntermediateSize(metrics.horizontalAdvance("Zoom"), metrics.height(), zoomWidth,
                                                      zoomHeight);
    // Each box is given the text's height as its width: if the call returns 40 by 16, the element
    // becomes 40 + 2 * 16 = 72 wide and, with the 4 added below, 20 high.
    zoomWidth += 2 * zoomHeight; // room for the two boxes beside the text
    // The symbol is read at every paint, so the control is drawn greyed while no symbol is set.
    // The element's own id is 0; its commands come from the mouse filter.
    CRibbonElement* zoom = view->AddOwnerDrawn(0, zoomWidth, zoomHeight + 4, [this](QPainter& painter, const QRect& r) {
        PaintPlusMinus(m_zoom, painter, r, !ChartSettings().currentSymbol.Get().empty());
    });
    zoom->Widget()->setObjectName("zoomButton");
    // The result is not kept, because the widget owns the filter as its parent.
    new CPlusMinusMouse(m_zoom, window, zoom->Widget());
    AddRibbonButton(window, view, ID_RIBBON_CHART_GRID, "Chart Grid", -1);
    m_styleCombo = CKorvexMFCRibbonComboBox::Create(*view, ID_RIBBON_CHART_STYLE, false, 90);
    m_styleCombo->Owner = this;
    FinishRibbon(*symbolPanel);
    // The order matters: the stored candleStyle is used as an index into this list, 0 for OHLC and
    // 1 for Candlestick. The items must therefore be in place before SelectComboIndex is called.
    m_styleCombo->Combo()->addItem("OHLC");
    m_styleCombo->Combo()->addItem("Candlestick");
    FitComboToItems(*m_styleCombo->Combo());
    SelectComboIndex(ID_RIBBON_CHART_STYLE, ChartSettings().candleStyle.Get());
}

void CChartsMainFrame::AddCommands()
{
    CKorvexFrameWnd& window = *FrameWindow();
    window.AddCommand(ID_BUTTON_RIBBON_SETTINGS, [this](uint32_t) { OnSettings(); });
    window.AddCommand(ID_BUTTON_RIBBON_PRINT, [this](uint32_t) { OnPrint(); });
    // The shortcut sends the same id as the ribbon button, so both end in the one handler above.
    AddAccelerator(window, "Ctrl+P", ID_BUTTON_RIBBON_PRINT);
    window.AddCommand(ID_ZOOM_IN, [this](uint32_t) { OnZoomIn(); });
    window.AddCommand(ID_ZOOM_OUT, [this](uint32_t) { OnZoomOut(); });
    window.AddCommand(ID_RIBBON_CHART_GRID, [this](uint32_t) { OnChartGrid(); });
    window.AddCommand(ID_RIBBON_PRICE_BAR, [this](uint32_t) { OnPriceBar(); });
    // These two ids are registered with handlers that do nothing.
    window.AddCommand(ID_STATUS_SYMBOL, [](uint32_t) {});
    window.AddCommand(ID_STATUS_CHART_TYPE, [](uint32_t) {});
    // The check marks are read from the settings at each update instead of being kept here, so
    // they also follow a change made elsewhere. Only the value 1 shows as checked.
    window.AddUpdateHandler(ID_RIBBON_PRICE_BAR,
                            [](CCmdUI& ui) { ui.SetCheck(ChartSettings().showPriceBar.Get() == 1); });
    window.AddUpdateHandler(ID_RIBBON_CHART_GRID, [](CCmdUI& ui) { ui.SetCheck(ChartSettings().showGrid.Get() == 1); });
}

CKorvexMFCRibbonComboBox* CChartsMainFrame::OtherCombo(uint32_t id) const
{
    // Only the chart style combo belongs to this class; null tells the caller that the id is not
    // one of its own.
    return id == ID_RIBBON_CHART_STYLE ? m_styleCombo : nullptr;
}

} // namespace tw::charts
