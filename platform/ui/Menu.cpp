/*
 * Keeps a menu as a tree of items, finds and changes items by command id, and walks the tree
 * recursively to make Qt menus. Every lookup ends in FindMenuOf, so all agree on which item an id
 * means. Item states are read once while the Qt menu is built; a later CheckItem or EnableItem
 * does not reach a QMenu that already exists.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QString>

namespace tw {

void CMenu::AppendItem(std::string text, uint32_t id)
{
    sItem item;
    item.text = std::move(text);
    item.id = id;
    m_items.push_back(std::move(item));
}

void CMenu::AppendSeparator()
{
    sItem item;
    item.separator = true;
    m_items.push_back(std::move(item));
}

void CMenu::AppendPopup(std::string text, CMenu menu)
{
    sItem item;
    item.text = std::move(text);
    item.popup = std::make_shared<CMenu>(std::move(menu));
    m_items.push_back(std::move(item));
}

// The pointer leads into a menu's item vector, so appending to that menu can invalidate it.
CMenu::sItem* CMenu::FindCommand(uint32_t id)
{
    size_t position = 0;
    CMenu* owner = FindMenuOf(id, &position);
    return owner != nullptr ? &owner->m_items[position] : nullptr;
}

const CMenu::sItem* CMenu::FindCommand(uint32_t id) const
{
    return const_cast<CMenu*>(this)->FindCommand(id);
}

CMenu* CMenu::FindMenuOf(uint32_t id, size_t* position)
{
    // Separators and popups carry id 0, so 0 never names a command.
    if (id == 0) {
        return nullptr;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        sItem& item = m_items[i];
        if (item.popup) {
            // A popup is searched where it stands, before the items after it. With items 10, a
            // popup holding 20, and another 20, looking for 20 returns the popup and position 0,
            // counted within the popup.
            if (CMenu* found = item.popup->FindMenuOf(id, position)) {
                return found;
            }
        } else if (!item.separator && item.id == id) {
            if (position != nullptr) {
                *position = i;
            }
            return this;
        }
    }
    return nullptr;
}

bool CMenu::CheckItem(uint32_t id, bool checked)
{
    sItem* item = FindCommand(id);
    if (item == nullptr) {
        return false;
    }
    item->checked = checked;
    return true;
}

bool CMenu::EnableItem(uint32_t id, bool enabled)
{
    sItem* item = FindCommand(id);
    if (item == nullptr) {
        return false;
    }
    item->enabled = enabled;
    return true;
}

namespace {

void Fill(QMenu* target, const CMenu& menu, const std::function<void(uint32_t)>& onCommand, uint32_t defaultId)
{
    for (const CMenu::sItem& item : menu.Items()) {
        if (item.separator) {
            target->addSeparator();
            continue;
        }
        const QString text = QString::fromStdString(item.text);
        if (item.popup) {
            QMenu* sub = target->addMenu(text);
            Fill(sub, *item.popup, onCommand, defaultId);
            continue;
        }
        QAction* action = target->addAction(text);
        action->setEnabled(item.enabled);
        if (item.checked) {
            // Qt shows a check mark only on a checkable action. Choosing the item toggles just the
            // QAction; the CMenu item changes only when the owner calls CheckItem.
            action->setCheckable(true);
            action->setChecked(true);
        }
        // A defaultId of 0 means no default; without the second test, items with id 0 would turn
        // bold.
        if (item.id == defaultId && defaultId != 0) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        const uint32_t id = item.id;
        // The handler and id are captured by copy because the action fires after Fill has
        // returned, when the references may be gone. With target as context, the connection ends
        // with that menu.
        QObject::connect(action, &QAction::triggered, target, [onCommand, id] {
            if (onCommand) {
                onCommand(id);
            }
        });
    }
}

} // namespace

QMenu* BuildQMenu(const CMenu& menu, QWidget* parent, const std::function<void(uint32_t)>& onCommand,
                  uint32_t defaultId)
{
    auto* result = new QMenu(parent);
    Fill(result, menu, onCommand, defaultId);
    return result;
}

} // namespace tw
