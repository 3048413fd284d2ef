#include "platform/ui/Ribbon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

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

// A category's page: its row of panels keeps every panel at its natural
// width, so no caption or button text is ever cut; when the window is
// narrower than the row, a scroll bar under the row reaches the rest.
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

    // Tall enough for the row and the scroll bar, so the bar never covers a
    // panel; as narrow as the window wants.
    QSize sizeHint() const override
    {
        const QSize row = widget() != nullptr ? widget()->sizeHint() : QSize();
        return {row.width(), row.height() + horizontalScrollBar()->sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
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
    case Kind::Button:
        static_cast<QPushButton*>(m_widget)->setText(Q(text));
        break;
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

CRibbonPanel::CRibbonPanel(CRibbonBar* bar, std::string name, QWidget* box)
    : m_bar(bar), m_name(std::move(name)), m_box(box), m_row(new QHBoxLayout(box))
{
    m_row->setContentsMargins(4, 2, 4, 2);
    m_row->setSpacing(4);
}

CRibbonElement* CRibbonPanel::Add(uint32_t id, CRibbonElement::Kind kind, QWidget* widget, QWidget* item)
{
    // Elements keep their natural width: the page scrolls instead of
    // squeezing them.
    item->setSizePolicy(QSizePolicy::Fixed, item->sizePolicy().verticalPolicy());
    m_row->addWidget(item);
    m_elements.push_back(std::unique_ptr<CRibbonElement>(new CRibbonElement(id, kind, widget)));
    return m_elements.back().get();
}

CRibbonElement* CRibbonPanel::AddButton(uint32_t id, const std::string& text)
{
    auto* button = new QPushButton(Q(text), m_box);
    button->setFlat(true);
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
        QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, [bar = m_bar, id] { bar->SendCommand(id); });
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
    auto* scroller = static_cast<QScrollArea*>(page);
    auto* row = new QWidget(scroller);
    m_row = new QHBoxLayout(row);
    scroller->setWidget(row);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->addStretch(1);
}

CRibbonPanel* CRibbonCategory::AddPanel(const std::string& name)
{
    auto* box = new QGroupBox(Q(name), m_row->parentWidget());
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Before the stretch that keeps panels to the left.
    m_row->insertWidget(m_row->count() - 1, box);
    m_panels.push_back(std::unique_ptr<CRibbonPanel>(new CRibbonPanel(m_bar, name, box)));
    return m_panels.back().get();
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
        auto* page = static_cast<QScrollArea*>(category->Page());
        page->widget()->adjustSize();
        page->updateGeometry();
    }
    updateGeometry();
}

void CRibbonBar::SendCommand(uint32_t id)
{
    if (m_onCommand) {
        m_onCommand(id);
    }
}

} // namespace tw
