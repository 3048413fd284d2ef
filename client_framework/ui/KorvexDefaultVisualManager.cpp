/*
 * Paints ribbon widgets from one table of colours, as a proxy over Qt's Fusion style. Colour
 * reaches the screen two ways: polish copies some into a widget's palette, which the base style
 * then uses for texts and backgrounds, and the draw methods paint surfaces, frames and arrows
 * straight from m_colors. Each draw method first asks IsInRibbon and hands what lies outside to
 * the base style; header captions are the exception, shortened in any header. Panel captions are
 * measured once and kept in a list shared by all managers, so painting has to stay on the UI
 * thread.
 */
#include "client_framework/ui/KorvexDefaultVisualManager.h"

#include "platform/ui/Ribbon.h"
#include "platform/ui/UiColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <vector>

namespace tw {

namespace {

QColor C(COLORREF colour)
{
    return ToQColor(colour);
}

// The part of rect a paint can change, in the painter's coordinates: a
// widget repainted over a small area (a text cursor's blink, in a child
// that does not paint its own background) paints through a clip of that
// area. A pixel is added round it for edges that are antialiased.
QRect ExposedPart(QPainter& painter, const QRect& rect)
{
    // Starts from the whole rect and only ever shrinks it. An empty result means that nothing
    // painted in rect can show, which lets callers skip costly text.
    QRect exposed = rect;
    if (const QPaintEngine* engine = painter.paintEngine()) {
        // The system clip is the area Qt itself restricts a repaint to. It is in device
        // coordinates, so it goes back through the inverted device transform before it is compared
        // with rect. An empty region means that no such limit is set, not that nothing is visible.
        const QRegion system = engine->systemClip();
        if (!system.isEmpty()) {
            exposed &= painter.deviceTransform().inverted().mapRect(system.boundingRect()).adjusted(-1, -1, 1, 1);
        }
    }
    if (painter.hasClipping()) {
        exposed &= painter.clipBoundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return exposed;
}

// The gradient is tied to the coordinates of rect, so the brush suits a fill of that same rect;
// elsewhere the end colours would simply run on. Use VerticalForAnyRect where the size is not
// known yet.
QBrush Vertical(const QRect& rect, COLORREF top, COLORREF bottom)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, C(top));
    gradient.setColorAt(1, C(bottom));
    return QBrush(gradient);
}

// A brush that runs top to bottom over whatever it fills (palettes).
QBrush VerticalForAnyRect(COLORREF top, COLORREF bottom)
{
    // In ObjectMode the points 0 and 1 stand for the top and bottom of the shape being filled, so
    // a palette brush made once still fits after the widget is resized.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, C(top));
    gradient.setColorAt(1, C(bottom));
    return QBrush(gradient);
}

// The bottom and right lines come second, so the two corners they share with the first pair,
// bottom left and top right, end in the bottomRight colour. The painter's pen is left changed.
void Draw3dRect(QPainter& painter, const QRect& rect, COLORREF topLeft, COLORREF bottomRight)
{
    painter.setPen(C(topLeft));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(C(bottomRight));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace

// Walks from the widget itself up through its parents, so the bar counts as inside itself. A null
// widget gives false, which sends drawing without a widget to the base style.
bool IsInRibbon(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (dynamic_cast<const CRibbonBar*>(w) != nullptr) {
            return true;
        }
    }
    return false;
}

// The proxy owns the Fusion style it is given. The colours are set here so that the table is
// filled before the first polish or paint reads it.
CKorvexDefaultVisualManager::CKorvexDefaultVisualManager() : QProxyStyle(QStyleFactory::create("Fusion"))
{
    ResetColors();
}

CKorvexDefaultVisualManager::~CKorvexDefaultVisualManager() = default;

CKorvexDefaultVisualManager* CKorvexDefaultVisualManager::SetDefaultManager()
{
    // QApplication takes ownership and drops the style set before, so a pointer returned by an
    // earlier call must not be used after this one.
    auto* manager = new CKorvexDefaultVisualManager();
    QApplication::setStyle(manager);
    return manager;
}

// Changes the table only. The draw methods see new values at their next paint, but a widget
// polished earlier keeps the colours copied into its palette until it is polished again.
void CKorvexDefaultVisualManager::ResetColors()
{
    sKorvexColors& c = m_colors;
    c.ribbonBackground = RGB(236, 238, 252);
    c.categoryTop = RGB(255, 255, 255);
    c.categoryBottom = RGB(240, 240, 240);
    c.panelTop = RGB(255, 255, 255);
    c.panelBottom = RGB(240, 240, 240);
    c.panelFrameLight = RGB(220, 220, 220);
    c.panelFrameDark = RGB(180, 180, 180);
    c.panelText = RGB(0, 0, 0);
    c.captionFill = RGB(191, 205, 225);
    c.captionOutline = RGB(160, 180, 200);
    c.captionText = RGB(30, 57, 91);
    c.buttonTop = RGB(255, 255, 255);
    c.buttonBottom = RGB(240, 240, 240);
    c.buttonText = RGB(0, 0, 0);
    c.buttonHighlight = RGB(178, 216, 244);
    c.buttonHighlightText = RGB(0, 0, 0);
    c.editHighlightTop = RGB(255, 255, 255);
    c.editHighlightBottom = RGB(240, 240, 240);
    c.buttonPressedTop = RGB(194, 228, 246);
    c.buttonPressedBottom = RGB(171, 217, 243);
    c.buttonPressedText = RGB(0, 0, 0);
    c.buttonDisabled = RGB(220, 220, 220);
    c.buttonDisabledText = RGB(128, 128, 128);
    c.borderHighlightLight = RGB(255, 255, 255);
    c.borderHighlightDark = RGB(191, 205, 225);
    c.borderPressedLight = RGB(100, 150, 200);
    c.borderPressedDark = RGB(152, 192, 241);
    c.dropNormal = RGB(240, 240, 240);
    c.dropHighlight = RGB(180, 210, 240);
    c.dropDown = RGB(100, 150, 200);
    c.dropDisabled = RGB(220, 220, 220);
    c.arrow = RGB(0, 0, 0);
    c.arrowDisabled = RGB(160, 160, 160);
    c.checkNormal = RGB(255, 255, 255);
    c.checkHighlight = RGB(240, 240, 240);
    c.checkPressed = RGB(150, 200, 230);
    c.checkChecked = RGB(178, 216, 244);
    c.checkDisabled = RGB(220, 220, 220);
    c.checkOutline = RGB(160, 160, 160);
    c.checkOutlineHot = RGB(100, 150, 200);
    c.checkOutlineDisabled = RGB(160, 160, 160);
    c.checkMark = RGB(0, 0, 0);
    c.checkMarkDisabled = RGB(128, 128, 128);
    c.toolbarDisabledText = RGB(64, 64, 64);
}

void CKorvexDefaultVisualManager::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // The parents are looked at now, once: a widget has to sit in the bar already when it is
    // polished to get these colours.
    if (widget == nullptr || !IsInRibbon(widget)) {
        return;
    }
    QPalette palette = widget->palette();
    if (dynamic_cast<CRibbonBar*>(widget) != nullptr) {
        palette.setColor(QPalette::Window, C(m_colors.ribbonBackground));
        // A plain child widget shows its parent's background unless it fills its own, so without
        // this the Window brush set above would not be seen.
        widget->setAutoFillBackground(true);
    } else if (widget->parentWidget() != nullptr && widget->parentWidget()->inherits("QStackedWidget")) {
        // A category's page.
        palette.setBrush(QPalette::Window, VerticalForAnyRect(m_colors.categoryTop, m_colors.categoryBottom));
        widget->setAutoFillBackground(true);
    }
    // drawControl paints only a button's surface; its label comes from the base style, which takes
    // the colour from these palette entries. The disabled group is set apart so that a disabled
    // element's text turns grey.
    palette.setColor(QPalette::Active, QPalette::ButtonText, C(m_colors.buttonText));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, C(m_colors.buttonText));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, C(m_colors.buttonDisabledText));
    palette.setColor(QPalette::Active, QPalette::WindowText, C(m_colors.panelText));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, C(m_colors.buttonDisabledText));
    widget->setPalette(palette);
}

// The state is 0 for clear, 1 for checked and 2 for partly checked. The first matching fill wins:
// disabled, then pressed, then any set state, then the mouse being over it, so a checked box keeps
// its fill under the mouse and only its outline changes.
void CKorvexDefaultVisualManager::DrawCheckBox(QPainter& painter, const QRect& rect, int state, bool enabled,
                                               bool highlighted, bool pressed) const
{
    const sKorvexColors& c = m_colors;
    const COLORREF fill = !enabled          ? c.checkDisabled
                          : pressed         ? c.checkPressed
                          : state != 0      ? c.checkChecked
                          : highlighted     ? c.checkHighlight
                                            : c.checkNormal;
    const COLORREF outline = !enabled                  ? c.checkOutlineDisabled
                             : highlighted || pressed  ? c.checkOutlineHot
                                                       : c.checkOutline;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(C(outline), 1));
    painter.setBrush(C(fill));
    // An outline one pixel wide is drawn one pixel beyond the given width and height, so the rect
    // is made smaller by one to stay inside its bounds.
    painter.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 3, 3);
    const QPoint centre = rect.center();
    // The mark scales with the box. In a 13 by 13 box at 0,0 the centre is 6,6 and l is 4, so the
    // tick runs from 2,6 to 5,10 and up to 10,2. The bar of state 2 runs from x 3 to x 9 at y 6.
    const int l = std::min(rect.width(), rect.height()) / 3;
    painter.setPen(QPen(C(enabled ? c.checkMark : c.checkMarkDisabled), 2));
    if (state == 1) {
        const QPoint a(centre.x() - l, centre.y());
        const QPoint b(centre.x() - l / 3, centre.y() + l);
        const QPoint d(centre.x() + l, centre.y() - l);
        painter.drawLine(a, b);
        painter.drawLine(b, d);
    } else if (state == 2) {
        painter.drawLine(rect.left() + rect.width() / 4, centre.y(), rect.right() - rect.width() / 4, centre.y());
    }
    painter.restore();
}

void CKorvexDefaultVisualManager::DrawComboDropButton(QPainter& painter, const QRect& rect, bool enabled,
                                                      bool dropped, bool highlighted) const
{
    const sKorvexColors& c = m_colors;
    // Disabled comes before dropped, and dropped before highlighted, so an open list keeps its
    // colour while the mouse is over the button.
    const COLORREF fill = !enabled ? c.dropDisabled : dropped ? c.dropDown : highlighted ? c.dropHighlight : c.dropNormal;
    painter.save();
    painter.fillRect(rect, C(fill));
    const QPoint centre = rect.center();
    // A small triangle pointing down, of fixed size whatever the rect: round a centre of 10,10 its
    // corners are 7,9, 13,9 and 10,12.
    const QPoint triangle[3] = {{centre.x() - 3, centre.y() - 1}, {centre.x() + 3, centre.y() - 1},
                                {centre.x(), centre.y() + 2}};
    const QColor arrow = C(enabled ? c.arrow : c.arrowDisabled);
    painter.setPen(arrow);
    painter.setBrush(arrow);
    painter.drawPolygon(triangle, 3);
    painter.restore();
}

void CKorvexDefaultVisualManager::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                                QPainter* painter, const QWidget* widget) const
{
    if (element == PE_IndicatorCheckBox && IsInRibbon(widget)) {
        // Turns Qt's flags into DrawCheckBox's numbers. State_On is asked first, then
        // State_NoChange gives 2, and neither gives 0.
        const int state = (option->state & State_On) != 0 ? 1 : (option->state & State_NoChange) != 0 ? 2 : 0;
        DrawCheckBox(*painter, option->rect, state, (option->state & State_Enabled) != 0,
                     (option->state & State_MouseOver) != 0, (option->state & State_Sunken) != 0);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CKorvexDefaultVisualManager::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const
{
    if (element == CE_PushButtonBevel && IsInRibbon(widget)) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        const bool enabled = (option->state & State_Enabled) != 0;
        // State_On is a checkable button that is down, so it looks the same as one being pressed.
        const bool pressed = (option->state & (State_Sunken | State_On)) != 0;
        const bool highlighted = (option->state & State_MouseOver) != 0;
        // The cast gives null for an option of another type. Such an element counts as having
        // neither text nor image and is therefore filled.
        const bool hasText = button != nullptr && !button->text.isEmpty();
        const bool hasImage = button != nullptr && !button->icon.isNull();
        const QRect rect = option->rect;
        const sKorvexColors& c = m_colors;
        // An image-only element stays bare until the mouse is on it.
        const bool fill = hasText || highlighted || pressed || !hasImage;
        if (fill) {
            if (!enabled) {
                painter->fillRect(rect, C(c.buttonDisabled));
            } else if (pressed) {
                painter->fillRect(rect, Vertical(rect, c.buttonPressedTop, c.buttonPressedBottom));
            } else if (highlighted) {
                painter->fillRect(rect, C(c.buttonHighlight));
            } else {
                painter->fillRect(rect, Vertical(rect, c.buttonTop, c.buttonBottom));
            }
        }
        // A disabled button gets no border, even when it is checked, and an idle one has none
        // either. Pressed goes before highlighted, as in the fill.
        if (enabled && pressed) {
            Draw3dRect(*painter, rect.adjusted(0, 0, -1, -1), c.borderPressedLight, c.borderPressedDark);
        } else if (enabled && highlighted) {
            Draw3dRect(*painter, rect.adjusted(0, 0, -1, -1), c.borderHighlightLight, c.borderHighlightDark);
        }
        // Leaves without the base style, which would paint its own button surface over this one.
        return;
    }
    if (element == CE_HeaderLabel) {
        // A caption wider than its column shows its beginning and an
        // ellipsis; drawn centred as it is, it would lose both ends.
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            QFont font = painter->font();
            // Bold text is wider. Measured in the normal weight, the caption of a section in
            // State_On could pass as fitting and still be cut.
            if ((header->state & State_On) != 0) {
                font.setBold(true);
            }
            // An icon takes its small-icon size and the header's margin before the text.
            const int icon = header->icon.isNull() ? 0
                                                   : proxy()->pixelMetric(PM_SmallIconSize, header, widget) +
                                                         proxy()->pixelMetric(PM_HeaderMargin, header, widget);
            // A section 80 wide with a 16 pixel icon and a margin of 4 leaves 60 for the text. A
            // column narrower than its icon gives a negative number, which the next line raises to
            // 0.
            const int room = header->rect.width() - icon;
            const QString text = QFontMetrics(font).elidedText(header->text, Qt::ElideRight, std::max(0, room));
            if (text != header->text) {
                // The option belongs to the caller and is const, so the short text goes into a
                // copy. A caption that fits falls through to the base style with the caller's
                // option.
                QStyleOptionHeader elided(*header);
                elided.text = text;
                QProxyStyle::drawControl(element, &elided, painter, widget);
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect CKorvexDefaultVisualManager::CaptionOf(const QStyleOptionComplex& option, const QWidget* widget) const
{
    // Measuring the caption lays its text out: a panel repainted with the
    // same size, text and font has the same caption, kept from the last
    // time (a handful of panels, keyed by what the measure reads).
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(&option);
    struct sKept {
        QRect rect;
        QString text;
        QFont font;
        int features;
        int alignment;
        int state;
        int subControls;
        QRect caption;
    };
    // Static, so the list outlives a change of manager and is shared without a lock. An entry
    // holds every input of the measure; a further input would have to be added to both the struct
    // and the comparison.
    static std::vector<sKept> kept;
    const QFont font = widget != nullptr ? widget->font() : QFont();
    const QString text = box != nullptr ? box->text : QString();
    const int features = box != nullptr ? static_cast<int>(box->features) : 0;
    const int alignment = box != nullptr ? static_cast<int>(box->textAlignment) : 0;
    const int state = static_cast<int>(option.state);
    const int subControls = static_cast<int>(option.subControls);
    for (const sKept& k : kept) {
        // A call without a widget is neither looked up nor kept, as its font is not known. The
        // font is compared last, after the cheaper fields.
        if (widget != nullptr && k.rect == option.rect && k.text == text && k.features == features &&
            k.alignment == alignment && k.state == state && k.subControls == subControls && k.font == font) {
            return k.caption;
        }
    }
    const QRect all = option.rect;
    const QRect frame = subControlRect(CC_GroupBox, &option, SC_GroupBoxFrame, widget);
    const QRect label = subControlRect(CC_GroupBox, &option, SC_GroupBoxLabel, widget);
    // The band lies one pixel inside the panel's frame. For a 200 by 100 panel at 0,0 with a label
    // 15 high and the inner frame starting at 18, it is 198 wide and 18 high, the larger of 15 + 2
    // and 18.
    const QRect caption(all.left() + 1, all.top() + 1, all.width() - 2,
                        std::max(label.height() + 2, frame.top() - all.top()));
    if (widget != nullptr) {
        // The size is part of the key, so resizing a panel adds an entry each time. Emptying the
        // list at 64 keeps it and the search short; the panels in use are simply measured again.
        if (kept.size() >= 64) {
            kept.clear();
        }
        kept.push_back({all, text, font, features, alignment, state, subControls, caption});
    }
    return caption;
}

void CKorvexDefaultVisualManager::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                     QPainter* painter, const QWidget* widget) const
{
    if (control == CC_GroupBox && IsInRibbon(widget)) {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        const sKorvexColors& c = m_colors;
        const QRect all = option->rect;
        // The base style is not called for a panel, so its body, frame and caption all come from
        // here. The body is painted first because the caption band lies on top of it.
        painter->fillRect(all, Vertical(all, c.panelTop, c.panelBottom));
        Draw3dRect(*painter, all.adjusted(0, 0, -1, -1), c.panelFrameLight, c.panelFrameDark);
        const QRect caption = CaptionOf(*option, widget);
        // The caption's text is laid out on every paint: a repaint that
        // cannot reach the caption leaves it alone.
        if (ExposedPart(*painter, caption).isEmpty()) {
            return;
        }
        painter->fillRect(caption, C(c.captionFill));
        painter->setPen(C(c.captionOutline));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(caption.adjusted(0, 0, -1, -1));
        if (box != nullptr && !box->text.isEmpty()) {
            painter->setPen(C(c.captionText));
            painter->drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, box->text);
        }
        return;
    }
    if (control == CC_ComboBox && IsInRibbon(widget)) {
        // The base style draws the whole combo box first, and the drop button is then painted over
        // its arrow. In the other order the base style would cover it.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
        const bool enabled = (option->state & State_Enabled) != 0;
        const bool dropped = (option->state & State_On) != 0;
        const bool highlighted = (option->state & State_MouseOver) != 0;
        if (!ExposedPart(*painter, arrow).isEmpty()) {
            // One pixel is left free on each side, so the frame the base style drew round the
            // arrow stays visible.
            DrawComboDropButton(*painter, arrow.adjusted(1, 1, -1, -1), enabled, dropped, highlighted);
        }
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace tw
