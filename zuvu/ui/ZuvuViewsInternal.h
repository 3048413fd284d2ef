// What the news views' sources share; only they include this.
#pragma once

#include <Qt>

namespace tw::zuvu {

// The item data role that holds a row's whole document key.
inline constexpr int kKeyRole = Qt::UserRole + 10;

} // namespace tw::zuvu
