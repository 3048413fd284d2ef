/*
 * Keeps row pointers by position, in a plain vector while the list is short and in a randomly
 * balanced tree once it outgrows kFlatMost. m_tree tells which form is in use; Insert may switch
 * to the tree and Erase back to the vector. The tree stores no keys: a row's position follows from
 * the subtree sizes, so Split cuts by count and Merge joins two parts in the order given. The
 * nodes are owned here, the rows are not.
 */
#include "client_framework/marketdata/RowSequence.h"

#include <algorithm>
#include <utility>

namespace tw::marketdata {

void CRowSequence::Update(Node* node)
{
    node->size = 1 + Size(node->left) + Size(node->right);
}

// Puts the first count rows into first and the others into rest, each in the old order. A count
// beyond the end puts everything into first.
void CRowSequence::Split(Node* tree, size_t count, Node*& first, Node*& rest)
{
    if (tree == nullptr) {
        first = rest = nullptr;
        return;
    }
    if (Size(tree->left) >= count) {
        // tree->left is read by value and is also the output for the remainder, so what is not cut
        // off hangs under this node again.
        Split(tree->left, count, first, tree->left);
        rest = tree;
    } else {
        // Cutting at 5 with 3 rows on the left: those and this node make 4, so 1 more comes from
        // the right.
        Split(tree->right, count - Size(tree->left) - 1, tree->right, rest);
        first = tree;
    }
    // Must follow the recursion, which has changed one of the children.
    Update(tree);
}

CRowSequence::Node* CRowSequence::Merge(Node* first, Node* rest)
{
    if (first == nullptr) {
        return rest;
    }
    if (rest == nullptr) {
        return first;
    }
    // The higher priority stays on top. This keeps the depth near log n on average, whatever order
    // rows are inserted in.
    if (first->priority > rest->priority) {
        first->right = Merge(first->right, rest);
        Update(first);
        return first;
    }
    rest->left = Merge(first, rest->left);
    Update(rest);
    return rest;
}

void CRowSequence::Destroy(Node* node)
{
    // Recurses to the left only and loops along the right; the right link is saved because the
    // node is gone after the delete.
    while (node != nullptr) {
        Destroy(node->left);
        Node* right = node->right;
        delete node;
        node = right;
    }
}

std::uint32_t CRowSequence::NextPriority()
{
    // xorshift32: cheap, and any spread of priorities will do.
    m_seed ^= m_seed << 13;
    // Zero would map to zero for good, so the seed must never be 0.
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

CRowSequence::CRowSequence(const CRowSequence& other)
{
    *this = other;
}

CRowSequence& CRowSequence::operator=(const CRowSequence& other)
{
    if (this != &other) {
        // Only the order of the rows is copied, not the nodes, so each sequence has a tree of its
        // own.
        const std::vector<CDepthRecord*> rows = other.Rows();
        Assign(rows.begin(), rows.end());
    }
    return *this;
}

CRowSequence& CRowSequence::operator=(std::initializer_list<CDepthRecord*> rows)
{
    Assign(rows.begin(), rows.end());
    return *this;
}

CRowSequence::CRowSequence(CRowSequence&& other) noexcept
    : m_tree(std::exchange(other.m_tree, false)), m_flat(std::move(other.m_flat)),
      m_root(std::exchange(other.m_root, nullptr)), m_seed(other.m_seed)
{
    // A moved-from vector has no promised content; clearing it leaves the source an empty flat
    // list.
    other.m_flat.clear();
}

CRowSequence& CRowSequence::operator=(CRowSequence&& other) noexcept
{
    if (this != &other) {
        clear();
        m_tree = std::exchange(other.m_tree, false);
        m_flat = std::move(other.m_flat);
        other.m_flat.clear();
        m_root = std::exchange(other.m_root, nullptr);
        m_seed = other.m_seed;
    }
    return *this;
}

CRowSequence::~CRowSequence()
{
    clear();
    // clear() does not touch the spare nodes, so they are freed here.
    for (Node* node : m_spare) {
        delete node;
    }
}

CRowSequence::Node* CRowSequence::NewNode()
{
    if (m_spare.empty()) {
        return new Node;
    }
    // A spare still carries the links of its former place, so it is reset before use.
    Node* node = m_spare.back();
    m_spare.pop_back();
    *node = Node();
    return node;
}

void CRowSequence::FreeNode(Node* node)
{
    // A few spares are enough for the moves of one line.
    if (m_spare.size() < 8) {
        m_spare.push_back(node);
    } else {
        delete node;
    }
}

void CRowSequence::clear()
{
    Destroy(m_root);
    m_root = nullptr;
    m_flat.clear();
    m_tree = false;
}

void CRowSequence::ToTree()
{
    // Built by merging in order: O(n), at most kFlatMost rows.
    for (CDepthRecord* row : m_flat) {
        Node* made = NewNode();
        made->row = row;
        made->priority = NextPriority();
        m_root = Merge(m_root, made);
    }
    m_flat.clear();
    m_tree = true;
}

void CRowSequence::ToFlat()
{
    // Read out while the tree still exists, since Destroy frees the nodes.
    std::vector<CDepthRecord*> rows = Rows();
    Destroy(m_root);
    m_root = nullptr;
    m_flat = std::move(rows);
    m_tree = false;
}

CDepthRecord* CRowSequence::TreeAt(size_t index) const
{
    const Node* node = m_root;
    while (node != nullptr) {
        const size_t left = Size(node->left);
        if (index < left) {
            node = node->left;
        } else if (index == left) {
            return node->row;
        } else {
            // Skips the left subtree and this node: index 6 with 3 rows on the left becomes index
            // 2 on the right.
            index -= left + 1;
            node = node->right;
        }
    }
    return nullptr;
}

void CRowSequence::Insert(size_t index, CDepthRecord* row)
{
    if (!m_tree) {
        // An index past the end appends, as it does in the tree form.
        index = std::min(index, m_flat.size());
        m_flat.insert(m_flat.begin() + static_cast<std::ptrdiff_t>(index), row);
        if (m_flat.size() > kFlatMost) {
            ToTree();
        }
        return;
    }
    Node* made = NewNode();
    made->row = row;
    made->priority = NextPriority();
    Node* first = nullptr;
    Node* rest = nullptr;
    Split(m_root, index, first, rest);
    m_root = Merge(Merge(first, made), rest);
}

void CRowSequence::Erase(size_t index)
{
    if (index >= size()) {
        return;
    }
    if (!m_tree) {
        m_flat.erase(m_flat.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    Node* first = nullptr;
    Node* rest = nullptr;
    Node* taken = nullptr;
    Node* after = nullptr;
    Split(m_root, index, first, rest);
    // The second cut isolates a single node without children, so freeing it loses no other row;
    // the check above ensures that it exists.
    Split(rest, 1, taken, after);
    FreeNode(taken);
    m_root = Merge(first, after);
    if (Size(m_root) < kFlatLeast) {
        ToFlat();
    }
}

std::vector<CDepthRecord*> CRowSequence::Rows() const
{
    if (!m_tree) {
        return m_flat;
    }
    std::vector<CDepthRecord*> rows;
    rows.reserve(size());
    // In order without a position search per row.
    std::vector<const Node*> path;
    const Node* node = m_root;
    while (node != nullptr || !path.empty()) {
        while (node != nullptr) {
            path.push_back(node);
            node = node->left;
        }
        // path holds the nodes whose left side is being visited; each is listed after that side
        // and before its right one.
        node = path.back();
        path.pop_back();
        rows.push_back(node->row);
        node = node->right;
    }
    return rows;
}

} // namespace tw::marketdata
