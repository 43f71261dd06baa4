// libfbclient is linked into the executable.
#include "platform/firebird.h"

namespace borvan {

Firebird::IMaster* MestreFirebird() { return Firebird::fb_get_master_interface(); }

}  // namespace borvan
