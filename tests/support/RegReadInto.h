// Tests that check a setting's value and the fault of the read in one
// assertion: the value of a read is stored in value when there is one, and
// the read's result is returned.
#pragma once

#include "platform/Registry.h"

#include <utility>

namespace tw::test {

template <typename T, typename U>
RegResult ReadInto(RegRead<T> read, U& value)
{
    if (!read) {
        return read.Fault();
    }
    value = std::move(*read);
    return {};
}

} // namespace tw::test
