// CRowSequence: the rows of one order of a depth book side, as a sequence
// of row pointers addressed by position. Insertion and removal at any
// position, reading the n-th row and finding where a row belongs in a
// sorted sequence each cost O(log n) once the sequence is long (a balanced
// tree that counts each subtree's rows), so a new best price at the top of
// a long book costs no more than one at its end. A short sequence (up to
// kFlatMost rows, the usual book) is a plain array, where moving a few
// hundred pointers is cheaper than walking a tree; it turns into the tree
// past that and back below kFlatLeast, so no edit costs more than moving
// kFlatMost pointers. Walking the rows in order costs O(log n) a row.
//
// The sequence keeps whatever order its caller gives; Bisect assumes the
// caller keeps it sorted. It owns its tree, not the rows. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace tw::marketdata {

class CDepthRecord;

class CRowSequence {
public:
    using value_type = CDepthRecord*;
    using size_type = std::size_t;
    static constexpr size_t kFlatMost = 512;
    static constexpr size_t kFlatLeast = 256;

    CRowSequence() = default;
    CRowSequence(std::initializer_list<CDepthRecord*> rows) { Assign(rows.begin(), rows.end()); }
    CRowSequence(const CRowSequence& other);
    CRowSequence& operator=(const CRowSequence& other);
    CRowSequence& operator=(std::initializer_list<CDepthRecord*> rows);
    CRowSequence(CRowSequence&& other) noexcept;
    CRowSequence& operator=(CRowSequence&& other) noexcept;
    ~CRowSequence();

    size_t size() const { return m_tree ? Size(m_root) : m_flat.size(); }
    bool empty() const { return size() == 0; }
    // The row at a position below size() (null past the end).
    CDepthRecord* operator[](size_t index) const
    {
        if (m_tree) {
            return TreeAt(index);
        }
        return index < m_flat.size() ? m_flat[index] : nullptr;
    }
    CDepthRecord* back() const { return (*this)[size() - 1]; }
    // Inserts before the row at index (at the end for size()).
    void Insert(size_t index, CDepthRecord* row);
    void Erase(size_t index);
    void push_back(CDepthRecord* row) { Insert(size(), row); }
    void pop_back() { Erase(size() - 1); }
    void clear();
    // The first position whose row is not before the sought one: before
    // tells whether a row comes before it, and must be true for a leading
    // run of the rows and false for the rest.
    template <typename Before> size_t Bisect(const Before& before) const
    {
        if (!m_tree) {
            size_t low = 0;
            size_t high = m_flat.size();
            while (low < high) {
                const size_t middle = low + (high - low) / 2;
                if (before(static_cast<const CDepthRecord*>(m_flat[middle]))) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            return low;
        }
        size_t found = 0;
        const Node* node = m_root;
        while (node != nullptr) {
            if (before(static_cast<const CDepthRecord*>(node->row))) {
                found += Size(node->left) + 1;
                node = node->right;
            } else {
                node = node->left;
            }
        }
        return found;
    }

    // A read-only walk in order (each step O(log n)).
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CDepthRecord*;
        using difference_type = std::ptrdiff_t;
        using pointer = CDepthRecord* const*;
        using reference = CDepthRecord*;
        const_iterator() = default;
        const_iterator(const CRowSequence* rows, size_t index) : m_rows(rows), m_index(index) {}
        CDepthRecord* operator*() const { return (*m_rows)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

    private:
        const CRowSequence* m_rows = nullptr;
        size_t m_index = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The rows in order, as a vector (for comparisons and reports).
    std::vector<CDepthRecord*> Rows() const;
    friend bool operator==(const CRowSequence& a, const std::vector<CDepthRecord*>& b) { return a.Rows() == b; }
    friend bool operator==(const CRowSequence& a, const CRowSequence& b) { return a.Rows() == b.Rows(); }

private:
    // A treap by position: in-order is the sequence, each node counts its
    // subtree, and random priorities keep the tree's depth logarithmic
    // whatever order the rows come in.
    struct Node {
        CDepthRecord* row = nullptr;
        std::uint32_t priority = 0;
        size_t size = 1;
        Node* left = nullptr;
        Node* right = nullptr;
    };
    static size_t Size(const Node* node) { return node == nullptr ? 0 : node->size; }
    CDepthRecord* TreeAt(size_t index) const;
    static void Update(Node* node);
    // The first count rows of tree, and the rest.
    static void Split(Node* tree, size_t count, Node*& first, Node*& rest);
    Node* Merge(Node* first, Node* rest);
    static void Destroy(Node* node);
    template <typename It> void Assign(It first, It last)
    {
        clear();
        for (; first != last; ++first) {
            push_back(*first);
        }
    }
    std::uint32_t NextPriority();
    // Nodes of erased rows are kept for the next inserts: a row moved within
    // a sequence (taken out, put back) allocates nothing.
    Node* NewNode();
    void FreeNode(Node* node);
    // From array to tree and back, at the thresholds.
    void ToTree();
    void ToFlat();

    bool m_tree = false;
    std::vector<CDepthRecord*> m_flat; // the rows while !m_tree
    Node* m_root = nullptr;            // the rows while m_tree
    std::vector<Node*> m_spare;
    std::uint32_t m_seed = 0x9E3779B9u;
};

} // namespace tw::marketdata
