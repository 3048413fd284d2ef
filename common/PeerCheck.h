// Whether a local client connection comes from a program of the user that
// runs twconnect. The loopback ports are open to every user of the machine;
// commands that change the credentials or start and stop the feed are
// honoured only for the same user's programs.
//
// The peer's socket is found in the machine's TCP table (its local end is
// the peer address of the accepted connection, its remote end our port);
// the table names the user who made it. When the row cannot be found the
// answer is false: an unknown peer is treated as a stranger.
#pragma once

#include "platform/AsyncSocket.h"

namespace tw {

// For a connected socket accepted on a loopback listener.
bool IsPeerSameUser(SOCKET connection);

} // namespace tw
