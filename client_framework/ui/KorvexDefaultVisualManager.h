// CKorvexDefaultVisualManager: the one colour scheme every display program
// draws its ribbon in: the bar's background, category and panel gradients,
// panel frames and captions, button fills and borders by state, the combo
// box's drop button and the check boxes. It is a Qt style over the
// application's own, and draws only what sits inside a ribbon bar;
// everything else is the base style's. SetDefaultManager makes it the
// application's (the frame does for every look command); QApplication owns
// it from then on. UI thread only.
#pragma once

#include "platform/ColorRef.h"

#include <QProxyStyle>

namespace tw {

// The scheme, by role; ResetColors sets every one.
struct sKorvexColors {
    COLORREF ribbonBackground;
    COLORREF categoryTop, categoryBottom;
    COLORREF panelTop, panelBottom, panelFrameLight, panelFrameDark, panelText;
    COLORREF captionFill, captionOutline, captionText;
    COLORREF buttonTop, buttonBottom, buttonText;
    COLORREF buttonHighlight, buttonHighlightText;
    COLORREF editHighlightTop, editHighlightBottom;
    COLORREF buttonPressedTop, buttonPressedBottom, buttonPressedText;
    COLORREF buttonDisabled, buttonDisabledText;
    COLORREF borderHighlightLight, borderHighlightDark;
    COLORREF borderPressedLight, borderPressedDark;
    COLORREF dropNormal, dropHighlight, dropDown, dropDisabled;
    COLORREF arrow, arrowDisabled;
    COLORREF checkNormal, checkHighlight, checkPressed, checkChecked, checkDisabled;
    COLORREF checkOutline, checkOutlineHot, checkOutlineDisabled;
    COLORREF checkMark, checkMarkDisabled;
    COLORREF toolbarDisabledText;
};

class CKorvexDefaultVisualManager : public QProxyStyle {
public:
    CKorvexDefaultVisualManager();
    ~CKorvexDefaultVisualManager() override;

    // Makes a new manager the application's style (replacing the last one).
    static CKorvexDefaultVisualManager* SetDefaultManager();

    void ResetColors();
    const sKorvexColors& Colors() const { return m_colors; }

    void polish(QWidget* widget) override;
    void polish(QPalette& palette) override { QProxyStyle::polish(palette); }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

    // The pieces, for drawing elsewhere and for tests.
    void DrawCheckBox(QPainter& painter, const QRect& rect, int state, bool enabled, bool highlighted,
                      bool pressed) const;
    void DrawComboDropButton(QPainter& painter, const QRect& rect, bool enabled, bool dropped,
                             bool highlighted) const;

private:
    // A ribbon panel's caption band: its top, as tall as its label needs.
    QRect CaptionOf(const QStyleOptionComplex& option, const QWidget* widget) const;
    sKorvexColors m_colors{};
};

// True for a widget inside a ribbon bar (the manager draws only those).
bool IsInRibbon(const QWidget* widget);

} // namespace tw
