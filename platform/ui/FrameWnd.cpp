#include "platform/ui/FrameWnd.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw {

namespace {

// How often the update handlers run while nothing else happens.
constexpr std::chrono::milliseconds kIdleUpdatePeriod{250};

// A status pane: as wide as its sizing text (or its text, when that is
// wider) while the bar has room, narrower when it has not, down to an
// ellipsis. A text that does not fit is drawn cut with "..." and whole in
// the pane's tooltip. The bar so never needs more than the panes' least
// widths, and its layout never lays one pane over another.
class CStatusPane final : public QLabel {
public:
    static constexpr int kMargin = 8;

    CStatusPane(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void SetTextPainter(const CFrameWndEx::sPlainTextPainter& painter)
    {
        m_textPainter = painter;
        update();
    }
    void SetSizingText(const QString& text)
    {
        m_sizingText = text;
        updateGeometry();
        TellWhole();
    }
    void SetPaneText(const QString& text)
    {
        if (isHidden() || !KeepsItsSize(text)) {
            setText(text);
        } else {
            // The pane asks for the room it had: the bar's layout has
            // nothing to do, and laying the bar out again would paint every
            // pane again. A label's new text always asks its parent's layout
            // again (a hidden widget's does not), so the text is set while
            // the pane passes for hidden; it still repaints its own
            // rectangle.
            setAttribute(Qt::WA_WState_Hidden, true);
            setText(text);
            setAttribute(Qt::WA_WState_Hidden, false);
        }
        TellWhole();
        CoverWhatIsUnder();
    }
    QSize sizeHint() const override
    {
        QSize size = QLabel::sizeHint();
        size.setWidth(std::max(Measure(m_sizing, m_sizingText).advance, Measure(m_shown, text()).advance) + kMargin);
        return size;
    }
    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(Measure(m_ellipsis, QStringLiteral("\u2026")).advance + kMargin);
        return size;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        ForgetWhatIsUnder();
        QLabel::resizeEvent(event);
        TellWhole();
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_sizing = m_shown = m_ellipsis = sMeasured{};
        }
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::ActivationChange:
        case QEvent::ParentChange:
            ForgetWhatIsUnder();
            break;
        default:
            break;
        }
        QLabel::changeEvent(event);
    }
    void moveEvent(QMoveEvent* event) override
    {
        ForgetWhatIsUnder();
        QLabel::moveEvent(event);
    }
    void showEvent(QShowEvent* event) override
    {
        ForgetWhatIsUnder();
        QLabel::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        ForgetWhatIsUnder();
        QLabel::hideEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // Covering is asked for the one paint a new text asks for: any other
        // paint (the bar's own, a new place) has the widgets beneath painted
        // first. A render that comes before that paint (a grab of the
        // window) finds the pane covering it with the colour the window has
        // under it.
        const bool covering = testAttribute(Qt::WA_OpaquePaintEvent);
        if (covering) {
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
        if (!pixmap().isNull() || textFormat() == Qt::RichText) {
            if (covering) {
                QPainter(this).fillRect(rect(), m_under.colour);
            }
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // A plain text narrower than the room is shown whole, as elidedText
        // would give it back (its advance is rounded: one pixel to spare).
        const sMeasured& measured = Measure(m_shown, text());
        const bool whole = measured.plain && measured.advance < area.width();
        // Where the pane covers the window's colour, every pixel has it.
        const bool onWindow = covering && OnWindow(painter);
        // The fill and the text in one go where the text painter can. A
        // covering pane has no frame, no background and no style sheet's
        // look (PaintsNoBackground): its frame draws nothing, so it is not
        // asked to.
        if (onWindow && m_textPainter.fillAndDraw && PaintsNoBackground()) {
            const QRect pane = rect();
            if (DrawPlain(painter, area, measured.plain, whole, m_under.colour, &pane)) {
                return;
            }
        }
        if (covering) {
            painter.fillRect(rect(), m_under.colour);
        }
        drawFrame(&painter);
        const QColor under = onWindow ? m_under.colour : OneColourUnder(painter, rect());
        if (!covering) {
            Learn(painter, under);
        }
        if (DrawPlain(painter, area, measured.plain, whole, under, nullptr)) {
            return;
        }
        const QString shown = whole ? text() : fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }

private:
    // Draws a plain text as the style's drawItemText below would, through
    // the frame's text painter: a status text that changes at every update
    // is then not shaped and measured again for each paint. False (nothing
    // drawn) for any other text, and for a disabled pane, whose look each
    // style draws in its own way. whole: the text fits the room as it is.
    // fill, when given, is filled with under first (nothing is painted when
    // false is said).
    bool DrawPlain(QPainter& painter, const QRect& area, bool plain, bool whole, const QColor& under,
                   const QRect* fill)
    {
        if (!m_textPainter.elided || !m_textPainter.draw || !isEnabled() || wordWrap() || !plain) {
            return false;
        }
        const QString shown = whole ? text() : m_textPainter.elided(text(), font(), this, area.width());
        if (shown.isEmpty()) {
            if (fill != nullptr) {
                painter.fillRect(*fill, under);
            }
            return true;
        }
        if (foregroundRole() != QPalette::NoRole) {
            painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
        }
        const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
        if (fill != nullptr) {
            if (m_textPainter.fillAndDraw) {
                m_textPainter.fillAndDraw(painter, *fill, area, flags, shown, font(), under);
                return true;
            }
            painter.fillRect(*fill, under);
        }
        // The painter draws on the pane alone (a paint, and a render, clip
        // it to the pane): the pixels the text can change are the pane's,
        // and a glyph that reaches past an edge (a letter with no room
        // before its stem, a descender) changes none beyond it. So the
        // bounds are everything: where the pane is one colour, every pixel
        // the text can change is.
        constexpr int kFar = 1 << 20;
        m_textPainter.draw(painter, area, flags, shown, font(), under, QRect(QPoint(-kFar, -kFar), QPoint(kFar, kFar)));
        return true;
    }

    // What the window paints under the pane, where it was one opaque colour
    // over the whole pane when the pane last painted on the window: the
    // pane's size and place in its window then, and whether the window was
    // active (its palette's group). Forgotten at any change of palette,
    // style, state or place.
    struct sUnder {
        QColor colour;
        QSize size;
        QPoint place;
        bool active = false;
    };
    // The pane needs only its own fill beneath its text: no frame, no
    // background of its own.
    bool PaintsNoBackground() const
    {
        return frameShape() == QFrame::NoFrame && !autoFillBackground() && !testAttribute(Qt::WA_StyledBackground);
    }
    bool OnWindow(const QPainter& painter) const
    {
        const QTransform transform = painter.deviceTransform();
        return transform.type() <= QTransform::TxTranslate &&
               QPointF(transform.dx(), transform.dy()) == QPointF(Place());
    }
    QPoint Place() const { return mapTo(window(), QPoint(0, 0)); }
    // Keeps the colour found under the pane when this paint is on the
    // window and the colour covers the whole pane (an image as large as the
    // window holds it all).
    void Learn(const QPainter& painter, const QColor& under)
    {
        m_under = sUnder{};
        if (!under.isValid() || !PaintsNoBackground() || !OnWindow(painter)) {
            return;
        }
        // Only the window's own paint tells what it paints beneath: a grab
        // or a render into another image may have had something else under.
        const QPaintDevice* device = painter.paintEngine()->paintDevice();
        QBackingStore* store = window()->backingStore();
        const QRect whole(Place(), size());
        if (store == nullptr || device != store->paintDevice() ||
            !QRect(0, 0, device->width(), device->height()).contains(whole)) {
            return;
        }
        m_under = sUnder{under, size(), whole.topLeft(), isActiveWindow()};
    }
    // A new text repaints the pane alone. Where the colour beneath it is
    // known and the pane stands where it was found, the pane paints that
    // colour itself for this paint, so that the window and the bar are not
    // painted beneath it first: the same pixels, painted once.
    void CoverWhatIsUnder()
    {
        if (m_under.colour.isValid() && m_under.size == size() && m_under.place == Place() &&
            m_under.active == isActiveWindow() && PaintsNoBackground() && isVisible()) {
            setAttribute(Qt::WA_OpaquePaintEvent, true);
        }
    }
    void ForgetWhatIsUnder()
    {
        m_under = sUnder{};
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
    }

    // The opaque colour every pixel of box (in the pane) already has where
    // the painter draws, when they all have one: the bar's background is
    // painted under the pane before the pane paints. Invalid when the
    // pixels differ or cannot be read (the painter draws on no image).
    static QColor OneColourUnder(QPainter& painter, const QRect& box)
    {
        QPaintEngine* engine = painter.paintEngine();
        if (box.isEmpty() || engine == nullptr || engine->type() != QPaintEngine::Raster ||
            engine->paintDevice() == nullptr || engine->paintDevice()->devType() != QInternal::Image) {
            return {};
        }
        const QImage& image = *static_cast<const QImage*>(engine->paintDevice());
        const QTransform transform = painter.deviceTransform();
        if ((image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied &&
             image.format() != QImage::Format_ARGB32) ||
            transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
            transform.dy() != std::floor(transform.dy())) {
            return {};
        }
        // Pixels off the image are never drawn on.
        const QRect at = box.translated(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()))
                             .intersected(image.rect());
        if (at.isEmpty()) {
            return {};
        }
        const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(at.top()))[at.left()];
        if (qAlpha(first) != 255 && image.format() != QImage::Format_RGB32) {
            return {};
        }
        // A line is all one colour when it equals itself one pixel on.
        const size_t bytes = static_cast<size_t>(at.width() - 1) * sizeof(QRgb);
        for (int y = at.top(); y <= at.bottom(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + at.left();
            if (line[0] != first || std::memcmp(line, line + 1, bytes) != 0) {
                return {};
            }
        }
        return QColor::fromRgb(qRgb(qRed(first), qGreen(first), qBlue(first)));
    }

    // A plain text: no rich text, one line (no control character, no line
    // or paragraph separator, no separator of variants for elidedText) and
    // only characters the pane's own font has. Such a text is as tall as
    // any other, so the pane's size follows from the widths alone (a
    // character the font lacks comes from another font, whose line may be
    // taller), and it is drawn as one line cut at its end.
    bool OneLineInItsFont(const QString& text) const
    {
        if (Qt::mightBeRichText(text)) {
            return false;
        }
        const QFontMetrics metrics = fontMetrics();
        return std::none_of(text.begin(), text.end(), [&](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x9c || c.unicode() == 0x2028 || c.unicode() == 0x2029 ||
                   (c.unicode() >= 0x80 && !metrics.inFont(c));
        });
    }
    // Whether text in place of the one shown leaves the pane's size hints
    // as they are (its width is that of its sizing text, or of the text
    // shown when that is wider). The new text is measured here once, for
    // the hint and the paint that follow.
    bool KeepsItsSize(const QString& next)
    {
        if (!pixmap().isNull() || textFormat() == Qt::RichText || wordWrap()) {
            return false;
        }
        const int sizing = Measure(m_sizing, m_sizingText).advance;
        const sMeasured& now = Measure(m_shown, text());
        if (!now.plain) {
            return false;
        }
        const int before = std::max(sizing, now.advance);
        const sMeasured& then = Measure(m_shown, next);
        return then.plain && std::max(sizing, then.advance) == before;
    }

    // A text's advance in the pane's font and whether it is plain, found
    // again only for another text (or font): the bar asks for the panes'
    // sizes at every layout and a pane paints more often than its text
    // changes. The frame's text painter measures it where it is given.
    struct sMeasured {
        QString text;
        int advance = -1;
        bool plain = false;
    };
    const sMeasured& Measure(sMeasured& kept, const QString& text) const
    {
        if (kept.advance < 0 || kept.text != text) {
            kept.text = text;
            kept.advance = m_textPainter.advance
                               ? m_textPainter.advance(text, font(), const_cast<CStatusPane*>(this))
                               : fontMetrics().horizontalAdvance(text);
            kept.plain = OneLineInItsFont(text);
        }
        return kept;
    }

    // The whole text in the tooltip while it is cut, none while it fits.
    // A tooltip that stays as it is (none, while the texts fit) is not set
    // again: setting it tells the widget of a change each time.
    void TellWhole()
    {
        const int room = contentsRect().width() - 2 * margin();
        const QString tip = Measure(m_shown, text()).advance > room ? text() : QString();
        if (tip != toolTip()) {
            setToolTip(tip);
        }
    }

    CFrameWndEx::sPlainTextPainter m_textPainter;
    QString m_sizingText;
    mutable sMeasured m_sizing;   // of m_sizingText
    mutable sMeasured m_shown;    // of the text shown
    mutable sMeasured m_ellipsis; // of the ellipsis
    sUnder m_under;
};

} // namespace

CFrameWndEx::CFrameWndEx(QWidget* parent) : QMainWindow(parent)
{
    m_hwnd = RegisterWindowHandle(this, [this](uint32_t message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    m_idle = new QTimer(this);
    connect(m_idle, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
    m_idle->start(kIdleUpdatePeriod);
}

CFrameWndEx::~CFrameWndEx()
{
    UnregisterWindowHandle(m_hwnd);
}

CRibbonBar& CFrameWndEx::Ribbon()
{
    if (!m_ribbon) {
        m_ribbon = new CRibbonBar(this);
        m_ribbon->SetCommandSink([this](uint32_t id) {
            OnCommand(id);
            UpdateCommandUI();
        });
        setMenuWidget(m_ribbon);
        // The system menu stand-in: a button at the ribbon's right edge,
        // shown only while the menu has items (a button that opens nothing
        // is not offered).
        m_systemMenuButton = new QToolButton(m_ribbon);
        m_systemMenuButton->setObjectName(QStringLiteral("systemMenuButton"));
        m_systemMenuButton->setText(QStringLiteral("\u2630"));
        m_systemMenuButton->setAutoRaise(true);
        connect(m_systemMenuButton, &QToolButton::clicked, this, [this] { ShowSystemMenu(); });
        m_ribbon->setCornerWidget(m_systemMenuButton, Qt::TopRightCorner);
        m_systemMenuButton->setVisible(m_systemMenu.ItemCount() > 0);
    }
    return *m_ribbon;
}

void CFrameWndEx::AddStatusPane(uint32_t id, const std::string& text, const std::string& sizingText)
{
    if (m_panes.count(id)) {
        SetPaneText(id, text);
        return;
    }
    auto* label = new CStatusPane(QString::fromStdString(text), statusBar());
    label->setObjectName(QStringLiteral("pane%1").arg(id));
    label->SetTextPainter(m_textPainter);
    m_panes[id] = {label, sizingText.empty() ? text : sizingText};
    label->SetSizingText(QString::fromStdString(m_panes[id].sizingText));
    if (id == 0) {
        statusBar()->insertWidget(0, label, 1);
    } else {
        statusBar()->addPermanentWidget(label);
    }
}

bool CFrameWndEx::HasStatusPane(uint32_t id) const
{
    return m_panes.count(id) != 0;
}

bool CFrameWndEx::SetPaneText(uint32_t id, const std::string& text)
{
    const auto it = m_panes.find(id);
    if (it == m_panes.end()) {
        return false;
    }
    // The same text again (a program that shows its counts at every time
    // line) leaves the pane as it is drawn: nothing to repaint.
    const QString shown = QString::fromStdString(text);
    if (it->second.label->text() == shown) {
        return true;
    }
    static_cast<CStatusPane*>(it->second.label)->SetPaneText(shown);
    it->second.label->update();
    return true;
}

std::string CFrameWndEx::GetPaneText(uint32_t id) const
{
    const auto it = m_panes.find(id);
    return it == m_panes.end() ? std::string() : it->second.label->text().toStdString();
}

std::string CFrameWndEx::GetPaneSizingText(uint32_t id) const
{
    const auto it = m_panes.find(id);
    return it == m_panes.end() ? std::string() : it->second.sizingText;
}

void CFrameWndEx::SetPaneSizingText(uint32_t id, const std::string& text)
{
    const auto it = m_panes.find(id);
    if (it != m_panes.end()) {
        it->second.sizingText = text;
        static_cast<CStatusPane*>(it->second.label)->SetSizingText(QString::fromStdString(text));
    }
}

void CFrameWndEx::SetStatusTextPainter(const sPlainTextPainter& painter)
{
    m_textPainter = painter;
    for (auto& [id, pane] : m_panes) {
        static_cast<CStatusPane*>(pane.label)->SetTextPainter(painter);
    }
}

void CFrameWndEx::RecalcStatusLayout()
{
    statusBar()->updateGeometry();
    statusBar()->update();
}

void CFrameWndEx::SetTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

std::string CFrameWndEx::GetTitle() const
{
    return windowTitle().toStdString();
}

void CFrameWndEx::AddCommand(uint32_t id, CommandHandler handler)
{
    m_commands[id] = std::move(handler);
}

void CFrameWndEx::AddCommandRange(uint32_t first, uint32_t last, CommandHandler handler)
{
    for (uint32_t id = first; id <= last; ++id) {
        m_commands[id] = handler;
    }
}

void CFrameWndEx::AddUpdateHandler(uint32_t id, UpdateHandler handler)
{
    m_updates[id] = std::move(handler);
}

void CFrameWndEx::AddUpdateRange(uint32_t first, uint32_t last, UpdateHandler handler)
{
    for (uint32_t id = first; id <= last; ++id) {
        m_updates[id] = handler;
    }
}

bool CFrameWndEx::OnCommand(uint32_t id)
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second) {
        return false;
    }
    // A copy: the handler may register commands (and so replace itself).
    const CommandHandler handler = it->second;
    handler(id);
    return true;
}

CCmdUI CFrameWndEx::QueryCommandUI(uint32_t id)
{
    CCmdUI ui(id);
    const auto it = m_updates.find(id);
    if (it != m_updates.end() && it->second) {
        it->second(ui);
    }
    return ui;
}

void CFrameWndEx::UpdateCommandUI()
{
    if (!m_ribbon) {
        return;
    }
    m_systemMenuButton->setVisible(m_systemMenu.ItemCount() > 0);
    for (const auto& [id, handler] : m_updates) {
        const auto elements = m_ribbon->FindAllByID(id);
        if (elements.empty()) {
            continue;
        }
        const CCmdUI ui = QueryCommandUI(id);
        for (CRibbonElement* element : elements) {
            element->SetEnabled(ui.m_enabled);
            if (element->GetKind() == CRibbonElement::Kind::CheckBox || ui.m_checked) {
                element->SetChecked(ui.m_checked);
            } else if (element->IsChecked()) {
                element->SetChecked(false);
            }
            if (ui.m_textSet) {
                element->SetText(ui.m_text);
            }
        }
    }
}

sWindowPlacement CFrameWndEx::GetWindowPlacement() const
{
    sWindowPlacement placement;
    if (isMaximized()) {
        placement.showCmd = SW_SHOWMAXIMIZED;
    } else if (isMinimized()) {
        placement.showCmd = SW_SHOWMINIMIZED;
    }
    placement.normalPosition = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    return placement;
}

void CFrameWndEx::SetWindowPos(bool topmost, int left, int top, int width, int height)
{
    SetTopmost(topmost);
    setGeometry(left, top, width, height);
}

bool CFrameWndEx::IsTopmost() const
{
    return m_topmost;
}

void CFrameWndEx::SetTopmost(bool topmost)
{
    if (topmost == m_topmost) {
        return;
    }
    m_topmost = topmost;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible) {
        show(); // changing the flags hides the window
    }
}

void CFrameWndEx::ShowWindow(int command)
{
    switch (command) {
    case SW_HIDE:
        hide();
        break;
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        showNormal();
        break;
    default:
        show();
        break;
    }
}

void CFrameWndEx::SetTimer(uintptr_t id, std::chrono::milliseconds period)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(std::max<std::chrono::milliseconds>(period, std::chrono::milliseconds(1)));
}

void CFrameWndEx::KillTimer(uintptr_t id)
{
    const auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }
}

void CFrameWndEx::OnTimer(uintptr_t) {}

void CFrameWndEx::OnSysCommand(uint32_t) {}

void CFrameWndEx::ShowSystemMenu()
{
    if (m_systemMenu.ItemCount() == 0) {
        return;
    }
    QMenu* menu = BuildQMenu(m_systemMenu, this, [this](uint32_t id) { OnSysCommand(id); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

bool CFrameWndEx::SaveImage(const std::string& path)
{
    ensurePolished();
    const QPixmap picture = grab();
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

LRESULT CFrameWndEx::WindowProc(uint32_t message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(static_cast<uint32_t>(wParam & 0xFFFF));
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<uint32_t>(wParam));
        return 0;
    case WM_CLOSE:
        close();
        return 0;
    default:
        return 0;
    }
}

void CFrameWndEx::closeEvent(QCloseEvent* event)
{
    if (OnClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tw
