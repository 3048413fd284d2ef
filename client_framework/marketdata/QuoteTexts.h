// Texts made of level 1 values that more than one program shows the same way.
#pragma once

#include <string>

namespace tw::marketdata {

// "Message Contents" as words, the last letter first, joined by "/" ("Cbav"
// is VOLUME/ASK/BID/TRADE); "SUMMARY" stays as it is; a letter without a
// word stands for itself.
std::string MessageContentsWords(const std::string& contents);

} // namespace tw::marketdata
