// CRibbonBar: the tabbed command bar at the top of a frame window. It holds
// categories (tabs), each a row of named panels, each a row of elements.
// Every element carries a command id: pressing a button, toggling a check
// box, choosing a combo entry or pressing Enter in an edit sends that id to
// the bar's command sink (the frame's command routing). Elements are found
// by id across the whole bar, so the program addresses them as it would the
// ribbon resource's commands. Panels and elements can be added at any time.
//
// A category whose panels do not all fit the bar's width collapses panels,
// the widest first, until the row fits: a collapsed panel shows as one
// button under its name that opens the panel's controls in a popup (the
// same elements, so ids, texts and commands stay as they were). When even
// the row of collapsed panels is too wide, the widest buttons break their
// names onto two lines until it fits; only a bar narrower than that
// scrolls. Panels expand again, in the same order, as the bar widens. A
// command sent from a popup closes it first.
//
// An owner-drawn element is an empty area of a given size that its paint
// function draws. Categories, panels and elements are owned by the bar and
// live as long as it. UI thread only.
#pragma once

#include <QString>
#include <QTabWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QGroupBox;
class QHBoxLayout;
class QPainter;
class QToolButton;

namespace tw {

class CRibbonBar;

class CRibbonElement {
public:
    enum class Kind { Button, CheckBox, Edit, Combo, Label, OwnerDrawn, SpinEdit };

    uint32_t GetID() const { return m_id; }
    Kind GetKind() const { return m_kind; }
    QWidget* Widget() const { return m_widget; }

    // Button and label caption, check box text, edit and combo text.
    std::string GetText() const;
    void SetText(const std::string& text);
    bool IsEnabled() const;
    void SetEnabled(bool enabled);
    bool IsChecked() const;
    void SetChecked(bool checked);
    // Combo entries.
    void AddItem(const std::string& text);
    int GetCurSel() const;
    void SelectItem(int index);
    int GetCount() const;
    // Puts the keyboard focus into the element (the edit part of a combo).
    void SetFocus();
    void Redraw();

private:
    friend class CRibbonPanel;
    CRibbonElement(uint32_t id, Kind kind, QWidget* widget) : m_id(id), m_kind(kind), m_widget(widget) {}

    uint32_t m_id;
    Kind m_kind;
    QWidget* m_widget;
};

class CRibbonPanel {
public:
    const std::string& GetName() const { return m_name; }

    CRibbonElement* AddButton(uint32_t id, const std::string& text);
    CRibbonElement* AddCheckBox(uint32_t id, const std::string& text);
    CRibbonElement* AddEdit(uint32_t id, const std::string& label, int widthChars = 12);
    CRibbonElement* AddCombo(uint32_t id, const std::string& label, bool editable, int widthChars = 12);
    CRibbonElement* AddLabel(uint32_t id, const std::string& text);
    // An edit with spin buttons that holds a whole number from minimum to
    // maximum (anything else cannot be typed); leaving it or pressing Enter
    // after a change sends the id. width in pixels.
    CRibbonElement* AddSpinEdit(uint32_t id, const std::string& label, int minimum, int maximum, int width);
    CRibbonElement* AddOwnerDrawn(uint32_t id, int width, int height,
                                  std::function<void(QPainter&, const QRect&)> paint);

    size_t GetCount() const { return m_elements.size(); }
    CRibbonElement* GetElement(size_t index) const;
    CRibbonElement* FindByID(uint32_t id) const;

    // Collapsed to its button (the category's fitting decides).
    bool IsCollapsed() const { return m_collapsed; }
    // The button a collapsed panel shows; it opens the popup.
    QToolButton* CollapsedButton() const { return m_button; }
    // The popup that holds a collapsed panel's controls while it is open.
    QFrame* Popup() const { return m_popup; }
    void OpenPopup();
    void ClosePopup();

private:
    friend class CRibbonCategory;
    CRibbonPanel(CRibbonBar* bar, std::string name, QWidget* row);
    CRibbonElement* Add(uint32_t id, CRibbonElement::Kind kind, QWidget* widget, QWidget* item);
    QWidget* Outer() const { return m_outer; }
    int ExpandedWidth() const;
    // The width collapsed, with the name on one line or broken onto two.
    int CollapsedWidth(bool wrapped) const;
    QString ButtonText(bool wrapped) const;
    void SetCollapsed(bool collapsed, bool wrapped);

    CRibbonBar* m_bar;
    std::string m_name;
    QWidget* m_outer;     // the panel's place in the category's row
    QGroupBox* m_box;     // the named frame with the elements
    QHBoxLayout* m_row;   // the elements
    QToolButton* m_button;
    QFrame* m_popup;
    bool m_collapsed = false;
    mutable int m_boxExtra = 0;    // the style's room around the frame, as last placed
    mutable int m_buttonExtra = 0; // the same for the button
    std::vector<std::unique_ptr<CRibbonElement>> m_elements;
};

class CRibbonCategory {
public:
    const std::string& GetName() const { return m_name; }
    CRibbonPanel* AddPanel(const std::string& name);
    size_t GetPanelCount() const { return m_panels.size(); }
    CRibbonPanel* GetPanel(size_t index) const;
    CRibbonPanel* FindPanel(const std::string& name) const;
    QWidget* Page() const { return m_page; }

    // Collapses the widest panels until the row fits width pixels, then
    // breaks the widest collapsed names onto two lines (all of them when
    // even that does not fit), expanding the others.
    void FitTo(int width);

private:
    friend class CRibbonBar;
    CRibbonCategory(CRibbonBar* bar, std::string name, QWidget* page);

    CRibbonBar* m_bar;
    std::string m_name;
    QWidget* m_page;
    QHBoxLayout* m_row;
    std::vector<std::unique_ptr<CRibbonPanel>> m_panels;
};

class CRibbonBar : public QTabWidget {
public:
    using CommandSink = std::function<void(uint32_t id)>;
    using CategorySink = std::function<void(CRibbonCategory* category)>;

    explicit CRibbonBar(QWidget* parent = nullptr);
    ~CRibbonBar() override;

    void SetCommandSink(CommandSink sink) { m_onCommand = std::move(sink); }
    void SetCategorySink(CategorySink sink) { m_onCategory = std::move(sink); }

    CRibbonCategory* AddCategory(const std::string& name);
    size_t GetCategoryCount() const { return m_categories.size(); }
    CRibbonCategory* GetCategory(size_t index) const;
    CRibbonCategory* FindCategory(const std::string& name) const;
    CRibbonCategory* GetActiveCategory() const;
    bool SetActiveCategory(CRibbonCategory* category);
    // The first element with the id in any category, or null.
    CRibbonElement* FindByID(uint32_t id) const;
    std::vector<CRibbonElement*> FindAllByID(uint32_t id) const;
    void RecalcLayout();

    // What the elements call.
    void SendCommand(uint32_t id);
    // Closes every open popup of a collapsed panel.
    void ClosePopups();

private:
    std::vector<std::unique_ptr<CRibbonCategory>> m_categories;
    CommandSink m_onCommand;
    CategorySink m_onCategory;
};

} // namespace tw
