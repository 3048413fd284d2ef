/*
 * Closes a valid handle so that a refused connection leaks no descriptor.
 */
#include "common/ClientMux.h"

#include <unistd.h>

namespace tw {

void CClientMux::AcceptSocket(SOCKET handle)
{
    if (handle != INVALID_SOCKET) {
        ::close(handle);
    }
}

} // namespace tw
