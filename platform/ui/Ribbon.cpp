#include "platform/ui/Ribbon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace tw {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// An area that its owner draws.
class COwnerDrawnArea : public QWidget {
public:
    COwnerDrawnArea(int width, int height, std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_paint) {
            QPainter painter(this);
            m_paint(painter, rect());
        }
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

// The label beside an edit or combo and the control, as one item.
QWidget* Labelled(const std::string& label, QWidget* control, QWidget* parent)
{
    if (label.empty()) {
        return control;
    }
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(Q(label), item));
    control->setParent(item);
    row->addWidget(control);
    return item;
}

// A category's page: a row of panels that keeps every shown panel at its
// natural width, so no caption or button text is ever cut. It tells its
// category the width it has, which collapses panels to fit; only a window
// too narrow even for the collapsed row scrolls the row sideways.
class CRibbonPage : public QScrollArea {
public:
    explicit CRibbonPage(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void SetWidthSink(std::function<void(int)> sink) { m_onWidth = std::move(sink); }
    int AvailableWidth() const { return viewport()->width(); }

    QSize sizeHint() const override { return widget() != nullptr ? widget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        Refit();
    }
    // The row asks for a new layout when a panel's size changed (an element
    // added, a style polished, a text set): the fitting is worked out again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            Refit();
        }
        return handled;
    }

private:
    void Refit()
    {
        if (m_onWidth) {
            m_onWidth(AvailableWidth());
        }
    }

    std::function<void(int)> m_onWidth;
};

} // namespace

// ---- CRibbonElement ----

std::string CRibbonElement::GetText() const
{
    switch (m_kind) {
    case Kind::Button:
        return static_cast<QPushButton*>(m_widget)->text().toStdString();
    case Kind::CheckBox:
        return static_cast<QCheckBox*>(m_widget)->text().toStdString();
    case Kind::Edit:
        return static_cast<QLineEdit*>(m_widget)->text().toStdString();
    case Kind::SpinEdit:
        return static_cast<QSpinBox*>(m_widget)->text().toStdString();
    case Kind::Combo:
        return static_cast<QComboBox*>(m_widget)->currentText().toStdString();
    case Kind::Label:
        return static_cast<QLabel*>(m_widget)->text().toStdString();
    case Kind::OwnerDrawn:
        break;
    }
    return {};
}

void CRibbonElement::SetText(const std::string& text)
{
    switch (m_kind) {
    case Kind::Button: {
        auto* button = static_cast<QPushButton*>(m_widget);
        // A tooltip that was the caption follows it; one of the program's own stays.
        if (button->toolTip().isEmpty() || button->toolTip() == button->text()) {
            button->setToolTip(Q(text));
        }
        button->setText(Q(text));
        break;
    }
    case Kind::CheckBox:
        static_cast<QCheckBox*>(m_widget)->setText(Q(text));
        break;
    case Kind::Edit:
        static_cast<QLineEdit*>(m_widget)->setText(Q(text));
        break;
    case Kind::SpinEdit: {
        // A value shown, not typed: no command goes out.
        auto* spin = static_cast<QSpinBox*>(m_widget);
        const QSignalBlocker quiet(spin);
        bool ok = false;
        const int value = Q(text).trimmed().toInt(&ok);
        if (ok) {
            spin->setValue(value);
        }
        break;
    }
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(m_widget);
        if (combo->isEditable()) {
            combo->setEditText(Q(text));
        } else {
            combo->setCurrentIndex(combo->findText(Q(text)));
        }
        break;
    }
    case Kind::Label:
        static_cast<QLabel*>(m_widget)->setText(Q(text));
        break;
    case Kind::OwnerDrawn:
        break;
    }
}

bool CRibbonElement::IsEnabled() const
{
    return m_widget->isEnabled();
}

void CRibbonElement::SetEnabled(bool enabled)
{
    m_widget->setEnabled(enabled);
}

bool CRibbonElement::IsChecked() const
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
        return button->isChecked();
    }
    return false;
}

void CRibbonElement::SetChecked(bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
        // A state shown, not a click: no command goes out.
        const QSignalBlocker quiet(button);
        if (m_kind == Kind::Button) {
            button->setCheckable(checked || button->isCheckable());
        }
        button->setChecked(checked);
    }
}

void CRibbonElement::AddItem(const std::string& text)
{
    if (m_kind == Kind::Combo) {
        const QSignalBlocker quiet(m_widget);
        static_cast<QComboBox*>(m_widget)->addItem(Q(text));
    }
}

int CRibbonElement::GetCurSel() const
{
    return m_kind == Kind::Combo ? static_cast<QComboBox*>(m_widget)->currentIndex() : -1;
}

void CRibbonElement::SelectItem(int index)
{
    if (m_kind == Kind::Combo) {
        const QSignalBlocker quiet(m_widget);
        static_cast<QComboBox*>(m_widget)->setCurrentIndex(index);
    }
}

int CRibbonElement::GetCount() const
{
    return m_kind == Kind::Combo ? static_cast<QComboBox*>(m_widget)->count() : 0;
}

void CRibbonElement::SetFocus()
{
    if (m_kind == Kind::Combo && static_cast<QComboBox*>(m_widget)->lineEdit()) {
        static_cast<QComboBox*>(m_widget)->lineEdit()->setFocus();
    } else {
        m_widget->setFocus();
    }
}

void CRibbonElement::Redraw()
{
    m_widget->update();
}

// ---- CRibbonPanel ----

CRibbonPanel::CRibbonPanel(CRibbonBar* bar, std::string name, QWidget* row)
    : m_bar(bar), m_name(std::move(name)), m_outer(new QWidget(row)), m_box(new QGroupBox(Q(m_name), m_outer)),
      m_row(new QHBoxLayout(m_box)), m_button(new QToolButton(m_outer)), m_popup(new QFrame(m_outer, Qt::Popup))
{
    m_outer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* place = new QHBoxLayout(m_outer);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(m_box);
    place->addWidget(m_button);
    m_row->setContentsMargins(4, 2, 4, 2);
    m_row->setSpacing(4);

    // A collapsed panel: its name and a down arrow, as tall as the panel.
    m_button->setText(ButtonText(false));
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_button->setToolTip(Q(m_name)); // whole, also when broken onto two lines
    m_button->hide();
    QObject::connect(m_button, &QToolButton::clicked, [this] { OpenPopup(); });

    m_popup->setFrameShape(QFrame::StyledPanel);
    auto* inside = new QVBoxLayout(m_popup);
    inside->setContentsMargins(2, 2, 2, 2);
}

// The width the row gives the panel's place in either state. A widget's
// place in a layout can differ from its own size hint (its minimum size, the
// style's room around a frame), so the state on show is measured as the row
// sees it and that difference kept for the state not on show.
namespace {

int PlacedWidth(QWidget* widget)
{
    return QWidgetItem(widget).sizeHint().width();
}

int HintedWidth(const QWidget* widget)
{
    return widget->sizeHint().expandedTo(widget->minimumSizeHint()).width();
}

} // namespace

int CRibbonPanel::ExpandedWidth() const
{
    if (!m_collapsed) {
        const int placed = PlacedWidth(m_outer);
        m_boxExtra = placed - HintedWidth(m_box);
        return placed;
    }
    return HintedWidth(m_box) + m_boxExtra;
}

int CRibbonPanel::CollapsedWidth(bool wrapped) const
{
    int width = HintedWidth(m_button) + m_buttonExtra;
    if (m_collapsed) {
        width = PlacedWidth(m_outer);
        m_buttonExtra = width - HintedWidth(m_button);
    }
    // The button is as wide as its widest text line plus the style's room,
    // so the other text's width follows from the difference of the lines.
    const QFontMetrics metrics = m_button->fontMetrics();
    const auto textWidth = [&](const QString& text) { return metrics.size(Qt::TextShowMnemonic, text).width(); };
    return width - textWidth(m_button->text()) + textWidth(ButtonText(wrapped));
}

QString CRibbonPanel::ButtonText(bool wrapped) const
{
    const QString arrow = QString::fromUtf8(" \u25BE");
    const QString name = Q(m_name);
    if (!wrapped) {
        return name + arrow;
    }
    // Broken at the space nearest the middle of the name.
    int best = -1;
    for (int at = name.indexOf(u' '); at >= 0; at = name.indexOf(u' ', at + 1)) {
        if (best < 0 || std::abs(2 * at - name.size()) < std::abs(2 * best - name.size())) {
            best = at;
        }
    }
    if (best < 0) {
        return name + arrow;
    }
    return name.left(best) + u'\n' + name.mid(best + 1) + arrow;
}

void CRibbonPanel::SetCollapsed(bool collapsed, bool wrapped)
{
    const QString text = ButtonText(collapsed && wrapped);
    if (m_button->text() != text) {
        m_button->setText(text);
    }
    if (collapsed == m_collapsed) {
        return;
    }
    m_collapsed = collapsed;
    if (collapsed) {
        m_button->setMinimumHeight(m_box->sizeHint().height());
        m_popup->layout()->addWidget(m_box); // the same elements move into the popup
        m_box->show();
        m_button->show();
        return;
    }
    m_popup->hide();
    static_cast<QHBoxLayout*>(m_outer->layout())->insertWidget(0, m_box);
    m_box->show();
    m_button->hide();
}

void CRibbonPanel::OpenPopup()
{
    if (!m_collapsed) {
        return;
    }
    m_popup->adjustSize();
    QPoint at = m_button->mapToGlobal(QPoint(0, m_button->height()));
    // Kept on the screen: a panel at the right edge opens to the left.
    if (const QScreen* screen = m_button->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - m_popup->width())));
        if (at.y() + m_popup->height() > area.bottom() + 1) {
            at.setY(m_button->mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        }
    }
    m_popup->move(at);
    m_popup->show();
}

void CRibbonPanel::ClosePopup()
{
    m_popup->hide();
}

CRibbonElement* CRibbonPanel::Add(uint32_t id, CRibbonElement::Kind kind, QWidget* widget, QWidget* item)
{
    // Elements keep their natural width: a panel that does not fit
    // collapses rather than squeeze them.
    item->setSizePolicy(QSizePolicy::Fixed, item->sizePolicy().verticalPolicy());
    m_row->addWidget(item);
    m_elements.push_back(std::unique_ptr<CRibbonElement>(new CRibbonElement(id, kind, widget)));
    return m_elements.back().get();
}

CRibbonElement* CRibbonPanel::AddButton(uint32_t id, const std::string& text)
{
    auto* button = new QPushButton(Q(text), m_box);
    button->setFlat(true);
    button->setToolTip(Q(text));
    QObject::connect(button, &QPushButton::clicked, [bar = m_bar, id] { bar->SendCommand(id); });
    return Add(id, CRibbonElement::Kind::Button, button, button);
}

CRibbonElement* CRibbonPanel::AddCheckBox(uint32_t id, const std::string& text)
{
    auto* box = new QCheckBox(Q(text), m_box);
    QObject::connect(box, &QCheckBox::clicked, [bar = m_bar, id] { bar->SendCommand(id); });
    return Add(id, CRibbonElement::Kind::CheckBox, box, box);
}

CRibbonElement* CRibbonPanel::AddEdit(uint32_t id, const std::string& label, int widthChars)
{
    auto* edit = new QLineEdit(m_box);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * widthChars);
    QObject::connect(edit, &QLineEdit::returnPressed, [bar = m_bar, id] { bar->SendCommand(id); });
    return Add(id, CRibbonElement::Kind::Edit, edit, Labelled(label, edit, m_box));
}

CRibbonElement* CRibbonPanel::AddCombo(uint32_t id, const std::string& label, bool editable, int widthChars)
{
    auto* combo = new QComboBox(m_box);
    combo->setEditable(editable);
    combo->setMinimumWidth(combo->fontMetrics().averageCharWidth() * widthChars);
    QObject::connect(combo, &QComboBox::activated, [bar = m_bar, id] { bar->SendCommand(id); });
    if (editable) {
        // The edit field fills its own area with the Base brush the combo
        // paints under it, so it looks the same but is opaque: a repaint of
        // the edit alone (its caret blinks about twice a second while it has
        // the focus) leaves the combo, the panel and the row beneath it as
        // they are drawn instead of painting them all again.
        QLineEdit* edit = combo->lineEdit();
        edit->setBackgroundRole(QPalette::Base);
        edit->setAutoFillBackground(true);
        QObject::connect(edit, &QLineEdit::returnPressed, [bar = m_bar, id] { bar->SendCommand(id); });
    }
    return Add(id, CRibbonElement::Kind::Combo, combo, Labelled(label, combo, m_box));
}

CRibbonElement* CRibbonPanel::AddSpinEdit(uint32_t id, const std::string& label, int minimum, int maximum,
                                          int width)
{
    auto* spin = new QSpinBox(m_box);
    spin->setRange(minimum, maximum);
    spin->setKeyboardTracking(false); // one command per finished edit, not per key
    spin->setMinimumWidth(width);
    QObject::connect(spin, &QSpinBox::valueChanged, [bar = m_bar, id] { bar->SendCommand(id); });
    return Add(id, CRibbonElement::Kind::SpinEdit, spin, Labelled(label, spin, m_box));
}

CRibbonElement* CRibbonPanel::AddLabel(uint32_t id, const std::string& text)
{
    auto* label = new QLabel(Q(text), m_box);
    return Add(id, CRibbonElement::Kind::Label, label, label);
}

CRibbonElement* CRibbonPanel::AddOwnerDrawn(uint32_t id, int width, int height,
                                            std::function<void(QPainter&, const QRect&)> paint)
{
    auto* area = new COwnerDrawnArea(width, height, std::move(paint), m_box);
    return Add(id, CRibbonElement::Kind::OwnerDrawn, area, area);
}

CRibbonElement* CRibbonPanel::GetElement(size_t index) const
{
    return index < m_elements.size() ? m_elements[index].get() : nullptr;
}

CRibbonElement* CRibbonPanel::FindByID(uint32_t id) const
{
    for (const auto& element : m_elements) {
        if (element->GetID() == id) {
            return element.get();
        }
    }
    return nullptr;
}

// ---- CRibbonCategory ----

CRibbonCategory::CRibbonCategory(CRibbonBar* bar, std::string name, QWidget* page)
    : m_bar(bar), m_name(std::move(name)), m_page(page), m_row(nullptr)
{
    auto* scroller = static_cast<CRibbonPage*>(page);
    auto* row = new QWidget(scroller);
    m_row = new QHBoxLayout(row);
    scroller->setWidget(row);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->setSpacing(6); // fixed, so the fitting knows it
    m_row->addStretch(1);
    scroller->SetWidthSink([this](int width) { FitTo(width); });
}

CRibbonPanel* CRibbonCategory::AddPanel(const std::string& name)
{
    m_panels.push_back(std::unique_ptr<CRibbonPanel>(new CRibbonPanel(m_bar, name, m_row->parentWidget())));
    // Before the stretch that keeps panels to the left.
    m_row->insertWidget(m_row->count() - 1, m_panels.back()->Outer());
    return m_panels.back().get();
}

void CRibbonCategory::FitTo(int width)
{
    const size_t n = m_panels.size();
    if (n == 0 || width <= 0) {
        return;
    }
    const QMargins margins = m_row->contentsMargins();
    // Between neighbours (one more than the layout puts, a pixel margin).
    int needed = margins.left() + margins.right() + m_row->spacing() * static_cast<int>(n);
    std::vector<int> full(n);
    std::vector<int> narrow(n);
    std::vector<int> wrapped(n);
    for (size_t i = 0; i < n; ++i) {
        full[i] = m_panels[i]->ExpandedWidth();
        narrow[i] = m_panels[i]->CollapsedWidth(false);
        wrapped[i] = m_panels[i]->CollapsedWidth(true);
        needed += full[i];
    }
    // Each step takes the widest that can still shrink: first the widest
    // panels collapse, then, when even the collapsed row is too wide, the
    // widest buttons break their names onto two lines.
    const auto shrink = [&](std::vector<bool>& done, const std::vector<int>& from, const std::vector<int>& to,
                            const std::vector<bool>& allowed) {
        while (needed > width) {
            size_t widest = n;
            for (size_t i = 0; i < n; ++i) {
                if (allowed[i] && !done[i] && from[i] > to[i] && (widest == n || from[i] > from[widest])) {
                    widest = i;
                }
            }
            if (widest == n) {
                return;
            }
            done[widest] = true;
            needed -= from[widest] - to[widest];
        }
    };
    std::vector<bool> collapse(n, false);
    std::vector<bool> wrap(n, false);
    shrink(collapse, full, narrow, std::vector<bool>(n, true));
    shrink(wrap, narrow, wrapped, collapse); // what is left over scrolls
    for (size_t i = 0; i < n; ++i) {
        m_panels[i]->SetCollapsed(collapse[i], wrap[i]);
    }
}

CRibbonPanel* CRibbonCategory::GetPanel(size_t index) const
{
    return index < m_panels.size() ? m_panels[index].get() : nullptr;
}

CRibbonPanel* CRibbonCategory::FindPanel(const std::string& name) const
{
    for (const auto& panel : m_panels) {
        if (panel->GetName() == name) {
            return panel.get();
        }
    }
    return nullptr;
}

// ---- CRibbonBar ----

CRibbonBar::CRibbonBar(QWidget* parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, [this](int index) {
        if (m_onCategory && index >= 0 && static_cast<size_t>(index) < m_categories.size()) {
            m_onCategory(m_categories[static_cast<size_t>(index)].get());
        }
    });
}

CRibbonBar::~CRibbonBar() = default;

CRibbonCategory* CRibbonBar::AddCategory(const std::string& name)
{
    auto* page = new CRibbonPage(this);
    m_categories.push_back(std::unique_ptr<CRibbonCategory>(new CRibbonCategory(this, name, page)));
    const QSignalBlocker quiet(this);
    addTab(page, Q(name));
    return m_categories.back().get();
}

CRibbonCategory* CRibbonBar::GetCategory(size_t index) const
{
    return index < m_categories.size() ? m_categories[index].get() : nullptr;
}

CRibbonCategory* CRibbonBar::FindCategory(const std::string& name) const
{
    for (const auto& category : m_categories) {
        if (category->GetName() == name) {
            return category.get();
        }
    }
    return nullptr;
}

CRibbonCategory* CRibbonBar::GetActiveCategory() const
{
    const int index = currentIndex();
    return index >= 0 ? GetCategory(static_cast<size_t>(index)) : nullptr;
}

bool CRibbonBar::SetActiveCategory(CRibbonCategory* category)
{
    for (size_t i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i].get() == category) {
            setCurrentIndex(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

std::vector<CRibbonElement*> CRibbonBar::FindAllByID(uint32_t id) const
{
    std::vector<CRibbonElement*> found;
    for (const auto& category : m_categories) {
        for (size_t p = 0; p < category->GetPanelCount(); ++p) {
            const CRibbonPanel* panel = category->GetPanel(p);
            for (size_t e = 0; e < panel->GetCount(); ++e) {
                if (panel->GetElement(e)->GetID() == id) {
                    found.push_back(panel->GetElement(e));
                }
            }
        }
    }
    return found;
}

CRibbonElement* CRibbonBar::FindByID(uint32_t id) const
{
    const auto found = FindAllByID(id);
    return found.empty() ? nullptr : found.front();
}

void CRibbonBar::RecalcLayout()
{
    for (const auto& category : m_categories) {
        auto* page = static_cast<CRibbonPage*>(category->Page());
        page->widget()->adjustSize();
        page->updateGeometry();
        category->FitTo(page->AvailableWidth());
    }
    updateGeometry();
}

void CRibbonBar::ClosePopups()
{
    for (const auto& category : m_categories) {
        for (size_t p = 0; p < category->GetPanelCount(); ++p) {
            category->GetPanel(p)->ClosePopup();
        }
    }
}

void CRibbonBar::SendCommand(uint32_t id)
{
    // A command may open a window of its own: the popup it came from goes first.
    ClosePopups();
    if (m_onCommand) {
        m_onCommand(id);
    }
}

} // namespace tw
