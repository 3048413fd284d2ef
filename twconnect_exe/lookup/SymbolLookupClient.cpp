/*
 * Runs a request by resetting the state, dispatching on the text before the first comma (the whole
 * request when there is none) and flushing the reply only for a known code.
 */
#include "twconnect_exe/lookup/SymbolLookupClient.h"

namespace tw {

bool CSymbolLookupClientCurrent::ProcessRequest(const std::string& request)
{
    Reset();
    const std::string code = request.substr(0, request.find(','));
    if (!DispatchCurrentRequest(code, request)) {
        return false;
    }
    FlushReplyBuffer();
    return true;
}

void CSymbolLookupClientCurrent::AddServicePrefix(std::string& text, bool append)
{
    if (append) {
        text += "LS,";
    } else {
        text.insert(0, "LS,");
    }
}

void CSymbolLookupClient61::AddServicePrefix(std::string&, bool) {}

} // namespace tw
