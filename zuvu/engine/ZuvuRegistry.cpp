#include "zuvu/engine/ZuvuRegistry.h"

#include <vector>

namespace tw::zuvu {

long ReadText(CRegKey& key, const char* name, std::string& text, uint32_t bufferBytes)
{
    std::vector<char> buffer(bufferBytes, '\0');
    uint32_t chars = bufferBytes;
    const long rc = key.QueryStringValue(name, buffer.data(), &chars);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    text.assign(buffer.data());
    return ERROR_SUCCESS;
}

long WriteText(CRegKey& key, const char* name, const std::string& text)
{
    // The stored form holds no zero inside; a longer text than a reader's
    // buffer takes is refused rather than written so that it cannot load.
    if (text.size() >= kTextBufferBytes || text.find('\0') != std::string::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    return key.SetStringValue(name, text);
}

} // namespace tw::zuvu
