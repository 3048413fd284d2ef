/*
 * Holds the one shared sZuvuGlobals, built on the first call.
 */
#include "zuvu/engine/ZuvuGlobals.h"

namespace tw::zuvu {

sZuvuGlobals& Globals()
{
    static sZuvuGlobals globals;
    return globals;
}

} // namespace tw::zuvu
