// Test helpers: choosing the user's locale through the environment, and
// putting the environment back afterwards.
#pragma once

#include <array>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace automation::testsupport {

// Saves the locale variables on construction and restores them on destruction.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* value = std::getenv(kVariables[i])) {
                saved_[i] = value;
            }
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            set(kVariables[i], saved_[i]);
        }
    }

    // Sets a variable, or removes it for nullopt.
    static void set(const char* variable, const std::optional<std::string>& value) {
        if (value) {
            setenv(variable, value->c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }

    // Only LC_ALL set, to name.
    static void use(const std::string& name) {
        for (const char* variable : kVariables) {
            unsetenv(variable);
        }
        setenv("LC_ALL", name.c_str(), 1);
    }

    static constexpr std::array<const char*, 4> kVariables{"LC_ALL", "LC_NUMERIC", "LC_TIME",
                                                           "LANG"};

private:
    std::array<std::optional<std::string>, kVariables.size()> saved_;
};

// Whether the system has the named locale.
inline bool localeInstalled(const std::string& name) {
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == nullptr) {
        return false;
    }
    freelocale(locale);
    return true;
}

inline std::string notInstalledMessage(const std::string& name) {
    return "locale " + name +
           " is not installed (generate it, for example with scripts/install-deps.sh)";
}

} // namespace automation::testsupport
