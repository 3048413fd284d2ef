// Fuzzes the news answer conversions directly: the whole input is one
// collected answer text, turned into the XML line form and the four text
// forms, with and without a request id.
#include "twconnect_exe/lookup/ZuvuReplyText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    tw::sZuvuLineForm form;
    if ((data[0] & 1) != 0) {
        form.requestId = "7,";
    }
    if ((data[0] & 2) != 0) {
        form.tag = "LN,";
    }
    form.lineEnd = (data[0] & 4) != 0 ? "\r\n" : "\n";
    form.oldForm = (data[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)tw::ZuvuXmlLines(text, form);
    (void)tw::ZuvuConfigToText(text, form, "error");
    (void)tw::ZuvuHeadlinesToText(text, form, "error");
    (void)tw::ZuvuStoryToText(text, form, "error");
    (void)tw::ZuvuStoryCountsToText(text, form, "error");
    return 0;
}
