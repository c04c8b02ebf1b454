#pragma once
// The user's locale from the environment, as the C library chooses the language of messages: LC_ALL,
// then LC_MESSAGES, then LANG, the first that is set and not empty. Names have the form
// language[_territory][.codeset][@modifier]. The locales "C" and "POSIX" name no language and no
// country.

#include <string>
#include <vector>

namespace os::device {

// The languages of LANGUAGE (a colon-separated list, read as GNU gettext reads it: only when the locale
// is not "C" or "POSIX"), then the locale's own language; lower-case ISO 639 codes ("de"), each once.
// Names whose language is not two or three ASCII letters are left out.
[[nodiscard]] std::vector<std::string> preferredLanguages();
// The territory of the locale in upper case ("DE"): two ASCII letters or three digits, else empty.
[[nodiscard]] std::string currentCountryCode();

}  // namespace os::device
