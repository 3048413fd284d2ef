// CColumnFit: which columns of a list or grid still have the program's
// width, and the rule that keeps their values whole. A column nobody sized
// is widened, never narrowed, to the texts it is given; a width the user set
// is never changed by that. Only a text longer than any given before in its
// column is worth measuring (figures are as wide as each other in the faces
// lists use), so the widget measures only when Longer says so and then asks
// Widened for the width. The widget owns the widths; this object only
// remembers which columns are the program's, the longest text per column
// and the widest width fitted so far.
//
// Widths the widget sets as the program go inside a Sizing scope, so that
// its resize notices can tell them from the user's. UI thread only.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

namespace tw {

class CColumnFit {
public:
    // All columns 0 .. count - 1 the program's, nothing measured yet.
    void Reset(int count);
    // Only these columns the program's, nothing measured yet.
    void Reset(int count, std::set<int> program);
    // Forgets what was measured and fitted (the texts start anew, e.g. with
    // another font); the program's columns stay.
    void ForgetMeasures();

    bool IsProgram(int column) const { return m_program.count(column) != 0; }
    const std::set<int>& Program() const { return m_program; }
    // The user set the column's width: from now on it is the user's.
    void UserSized(int column);

    // A text of length bytes was given to the column: true when the column
    // is the program's and the text is longer than any before (it is then
    // remembered as the longest).
    bool Longer(int column, size_t length);
    // The width a program column takes for a text that needs `needed`
    // pixels: never narrower than any width fitted to it before. Remembers
    // it as fitted.
    int Widened(int column, int needed);
    // The widest width fitted to the column so far (0 when none): a width
    // put back from elsewhere (a stored layout, a reset to defaults) is
    // raised to it for the program's columns.
    int Fitted(int column) const;

    // True while the program sets widths (inside a Sizing scope).
    bool IsSizing() const { return m_sizing > 0; }
    class Sizing {
    public:
        explicit Sizing(CColumnFit& fit) : m_fit(fit) { ++m_fit.m_sizing; }
        ~Sizing() { --m_fit.m_sizing; }
        Sizing(const Sizing&) = delete;
        Sizing& operator=(const Sizing&) = delete;

    private:
        CColumnFit& m_fit;
    };

private:
    std::set<int> m_program;
    std::vector<size_t> m_longest; // per column, in bytes
    std::vector<int> m_fitted;     // per column, in pixels
    int m_sizing = 0;
};

} // namespace tw
