#include "zuvu/engine/ZuvuRegistry.h"

namespace tw::zuvu {

RegResult ReadText(CRegKey& key, const char* name, std::string& text, uint32_t bufferBytes)
{
    const RegRead<std::string> value = key.ReadString(name, bufferBytes);
    if (!value) {
        return value.Fault();
    }
    // The text up to its first zero, as a reader's buffer holds it.
    text.assign(value->c_str());
    return {};
}

RegResult ReadNumber(CRegKey& key, const char* name, uint32_t& value)
{
    const RegRead<uint32_t> number = key.ReadDword(name);
    if (!number) {
        return number.Fault();
    }
    value = *number;
    return {};
}

RegResult WriteText(CRegKey& key, const char* name, const std::string& text)
{
    // The stored form holds no zero inside; a longer text than a reader's
    // buffer takes is refused rather than written so that it cannot load.
    if (text.size() >= kTextBufferBytes || text.find('\0') != std::string::npos) {
        return RegFault::BadArgument;
    }
    return key.SetStringValue(name, text);
}

} // namespace tw::zuvu
