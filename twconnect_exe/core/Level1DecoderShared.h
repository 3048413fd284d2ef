// Helpers shared by the sources of CLevel1Decoder (Level1Decoder.cpp and
// Level1DecoderFundamentals.cpp); only they include this header.
#pragma once

#include "twconnect_exe/core/TWField.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace tw::level1_decoder {

inline constexpr uint64_t kU8Max = 255;
inline constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();
inline constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

inline char FirstChar(std::string_view v)
{
    return v.empty() ? '\0' : v[0];
}

inline int PrecisionOf(const TWField<char>& field)
{
    return field.HasValue() ? static_cast<unsigned char>(field.GetValue()) : 0;
}

} // namespace tw::level1_decoder
