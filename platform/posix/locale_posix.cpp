#include <cstdlib>

#include "platform/locale.h"

namespace platform {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

LocaleSettings localeSettings() {
    return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), 0};
}

}  // namespace platform
