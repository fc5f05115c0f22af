// What names the language a person reads in: the locale variables of the
// environment and, on Windows, the user's interface language. Read as they
// are: whether the C library knows the locale they name plays no part.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct LocaleSettings {
    std::string language;    // LANGUAGE: a list of preferences, separated by colons
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG
    // Windows: the user's interface language (GetUserDefaultUILanguage), a
    // LANGID; 0 elsewhere, where the locale is C when no variable names one.
    std::uint16_t interfaceLanguage = 0;
};

// This process's settings. A variable that is not set reads as empty, which
// is what an empty one means too.
LocaleSettings localeSettings();

}  // namespace platform
