// The entry point of the Firebird client library. Linux links libfbclient;
// a platform that loads the library at run time does it here, so the
// database layer never knows how the library was found.
#pragma once

#include <firebird/Interface.h>

namespace borvan {

// The client library's master interface. Throws EBancoDados naming the
// library when it cannot be loaded; a later call tries again.
Firebird::IMaster* MestreFirebird();

}  // namespace borvan
