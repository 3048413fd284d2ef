// CMenu: a popup menu as data, the stand-in for a menu resource and the
// handle calls made on it: items carry a command id (or are separators or
// popups with items of their own), a check mark and an enabled flag. The
// program builds or customises a CMenu, and BuildQMenu turns it into Qt
// widgets at the moment it is shown; the choice comes back as the command
// id, so the owner handles it like any other command.
//
// Popups are held by shared pointer: a copied menu shares its popups. Texts keep "&" mnemonics and
// "&&" for a literal ampersand, which Qt reads the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace tw {

class CMenu {
public:
    struct sItem {
        std::string text;
        uint32_t id = 0; // 0 for separators and popups
        bool separator = false;
        bool checked = false;
        bool enabled = true;
        std::shared_ptr<CMenu> popup; // set for a popup
    };

    void AppendItem(std::string text, uint32_t id);
    void AppendSeparator();
    // Appends a popup with the items of menu.
    void AppendPopup(std::string text, CMenu menu);

    const std::vector<sItem>& Items() const { return m_items; }
    std::vector<sItem>& Items() { return m_items; }
    size_t ItemCount() const { return m_items.size(); }

    // Depth first through the popups: the item with this command id, or null.
    sItem* FindCommand(uint32_t id);
    const sItem* FindCommand(uint32_t id) const;
    // Depth first: the menu (this or a popup) holding the id, and its
    // position there; null when no item has it.
    CMenu* FindMenuOf(uint32_t id, size_t* position = nullptr);
    // False when no item has the id.
    bool CheckItem(uint32_t id, bool checked);
    bool EnableItem(uint32_t id, bool enabled);

private:
    std::vector<sItem> m_items;
};

// Qt widgets for the menu (parented to parent, which owns them). A chosen
// item calls onCommand with its id; defaultId, when found, is shown bold.
QMenu* BuildQMenu(const CMenu& menu, QWidget* parent, const std::function<void(uint32_t)>& onCommand,
                  uint32_t defaultId = 0);

} // namespace tw
