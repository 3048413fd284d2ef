// CTreeCtrl: a tree of text nodes, each with an image, a selected image and
// a number of the caller's (item data), addressed by handles (HTREEITEM)
// that stay valid until their node is deleted. Nodes are walked as the
// platform's tree is: root, first child, next sibling, parent.
//
// Handlers see the user's mouse and keys before the control acts on them:
// a left press (with whether it hit a node's expand button), a right press,
// a double click, Enter and every key; the control then does its own
// handling (selection, expanding). UI thread only; the control does not own
// its image list.
#pragma once

#include "platform/ui/ImageList.h"

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

using HTREEITEM = QTreeWidgetItem*;
inline HTREEITEM const TVI_ROOT = nullptr;

class CTreeCtrl : public QTreeWidget {
public:
    enum class Where { kFirst, kLast };

    explicit CTreeCtrl(QWidget* parent = nullptr);
    ~CTreeCtrl() override;

    void SetImageList(const CImageList* images) { m_images = images; }

    // A new node under parent (TVI_ROOT: a root), first or last among its
    // siblings.
    HTREEITEM InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         Where where = Where::kLast);
    bool DeleteItem(HTREEITEM item);
    void DeleteAllItems() { clear(); }
    // Deletes every child of item.
    void DeleteChildren(HTREEITEM item);

    std::string GetItemText(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, intptr_t data);
    intptr_t GetItemData(HTREEITEM item) const;
    // Shows the expand button although the node has no children yet.
    void SetHasChildren(HTREEITEM item, bool hasChildren);
    bool ItemHasChildren(HTREEITEM item) const;

    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    // 1 for a root, 2 for its children, ...; 0 for no node.
    static int Depth(HTREEITEM item);

    HTREEITEM GetSelectedItem() const;
    bool SelectItem(HTREEITEM item);
    bool Expand(HTREEITEM item, bool expand = true);
    // The node at a point of the viewport, and whether the point is on its
    // expand button (left of its image).
    HTREEITEM HitTest(const QPoint& point, bool* onButton = nullptr) const;

    void SetLeftPressHandler(std::function<void(HTREEITEM, bool onButton)> handler) { m_onLeft = std::move(handler); }
    void SetRightPressHandler(std::function<void(HTREEITEM)> handler) { m_onRight = std::move(handler); }
    void SetDoubleClickHandler(std::function<void(HTREEITEM)> handler) { m_onDouble = std::move(handler); }
    void SetKeyHandler(std::function<void(int key)> handler) { m_onKey = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void UpdateIcon(HTREEITEM item);

    const CImageList* m_images = nullptr;
    std::function<void(HTREEITEM, bool)> m_onLeft;
    std::function<void(HTREEITEM)> m_onRight;
    std::function<void(HTREEITEM)> m_onDouble;
    std::function<void(int)> m_onKey;
};

} // namespace tw
