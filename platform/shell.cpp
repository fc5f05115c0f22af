#include "platform/shell.h"

namespace platform {

void openAddress(std::string_view address) {
    if (isOpenableAddress(address)) detail::shellOpen(address);
}

}  // namespace platform
