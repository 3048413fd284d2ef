/*
 * Holds the table that leads from a field's kind byte to its class's reset and set-derived
 * functions.
 */
#include "twconnect_exe/core/TWField.h"

#include <array>
#include <atomic>

namespace tw {

// CBaseField's own behaviour, kind 0.
struct sBaseFieldKind {
    // Calls ResetFlags because Reset would look up kind 0 and come back here without end.
    static void Reset(CBaseField& f) { f.ResetFlags(); }
    static void SetDerived(CBaseField& f, bool flag) { f.SetDerivedFlag(flag); }
};

namespace {

constexpr size_t kKinds = 128; // what the kind byte's seven bits hold

std::array<sFieldKind, kKinds> g_kinds{{{&sBaseFieldKind::Reset, &sBaseFieldKind::SetDerived}}};
std::atomic<size_t> g_kindCount{1};

} // namespace

const sFieldKind& FieldKindAt(uint8_t kind)
{
    return g_kinds[kind];
}

uint8_t AddFieldKind(const sFieldKind& kind)
{
    const size_t at = g_kindCount.fetch_add(1);
    // Slot 0 is taken, so 127 added classes fit.
    if (at >= kKinds) {
        throw std::logic_error("too many classes of field");
    }
    g_kinds[at] = kind;
    return static_cast<uint8_t>(at);
}

} // namespace tw
