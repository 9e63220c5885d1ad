// Reading the user's locale: which locale the environment names, and the facts
// of it that number and date conversions need.  Locales are opened with
// newlocale() and read with nl_langinfo_l(); the process's global locale is
// never consulted or changed, so a host that calls setlocale() does not change
// how the run time converts, and the conversions never disturb the host.

#include "user_locale.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include <automation/text.hpp>

namespace automation::detail {

namespace {

const char* environmentValue(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The name of the locale the environment chooses for one category.
std::string localeName(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        if (const char* value = environmentValue(variable)) {
            return value;
        }
    }
    return "C";
}

// The named locale, or "C" when it is not installed; never null.
LocalePtr openLocale(const std::string& name) {
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == nullptr) {
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }
    if (locale == nullptr) {
        // The "C" locale is built into the C library, so only a shortage of
        // memory can bring us here.
        throw std::bad_alloc();
    }
    return LocalePtr(locale);
}

bool isUtf8Codeset(std::string_view codeset) {
    std::string bare;
    for (char c : codeset) {
        if (c != '-' && c != '_') {
            bare += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    return bare == "UTF8";
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// text, in the character set codeset, as UTF-8.  Bytes that cannot be
// converted become U+FFFD.
std::string convertToUtf8(std::string_view text, const std::string& codeset) {
    if (isAscii(text) || isUtf8Codeset(codeset)) {
        return std::string(text);
    }
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    iconv_t converter = iconv_open("UTF-8", codeset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::string result;
        for (char c : text) {
            if (static_cast<unsigned char>(c) < 0x80) {
                result += c;
            } else {
                result += kReplacement;
            }
        }
        return result;
    }
    std::string input(text);
    std::string result;
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or incomplete sequence: replace one byte and go on.
            result += kReplacement;
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return result;
}

std::string withoutTrailingFullStop(std::string text) {
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

void addUnique(std::vector<std::string>& list, std::string item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(std::move(item));
    }
}

// One conversion of a strftime format: the flags and width that precede its
// letter are kept in prefix.
struct Conversion {
    std::string prefix; // "%", flags and width: everything but the letter
    char letter;
};

// Splits a strftime format into literal pieces and conversions; the callback
// receives either a literal (conversion null) or a conversion.
template <class Visit>
void scanFormat(std::string_view format, Visit&& visit) {
    std::string literal;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            literal += format[i];
            continue;
        }
        Conversion conversion{"%", '\0'};
        std::size_t j = i + 1;
        while (j < format.size() && std::strchr("_-0^#", format[j]) != nullptr) {
            conversion.prefix += format[j++];
        }
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            conversion.prefix += format[j++];
        }
        // The alternative-representation modifiers are dropped: digits are
        // written and read as plain digits.
        if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) {
            ++j;
        }
        if (j >= format.size()) {
            literal += format.substr(i);
            break;
        }
        conversion.letter = format[j];
        i = j;
        if (conversion.letter == '%') {
            literal += '%';
            continue;
        }
        visit(literal, nullptr);
        literal.clear();
        visit(std::string(), &conversion);
    }
    visit(literal, nullptr);
}

// Replaces the composite conversions by what they stand for.
std::string expandComposites(std::string_view format, const std::string& twelveHourFormat) {
    std::string result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            const char* expansion = nullptr;
            switch (next) {
            case 'D':
                expansion = "%m/%d/%y";
                break;
            case 'F':
                expansion = "%Y-%m-%d";
                break;
            case 'T':
                expansion = "%H:%M:%S";
                break;
            case 'R':
                expansion = "%H:%M";
                break;
            case 'r':
                expansion = twelveHourFormat.c_str();
                break;
            case '%':
                expansion = "%%";
                break;
            default:
                break;
            }
            if (expansion != nullptr) {
                result += expansion;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

} // namespace

DateFacts::DateFacts(LocalePtr locale) : locale_(std::move(locale)) {
    codeset_ = nl_langinfo_l(CODESET, locale_.get());

    for (int m = 0; m < 12; ++m) {
        auto& names = monthNames[static_cast<std::size_t>(m)];
        addUnique(names, withoutTrailingFullStop(foldCase(item(MON_1 + m))));
        addUnique(names, withoutTrailingFullStop(foldCase(item(ABMON_1 + m))));
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 27))
        // The forms a month takes when it is named by itself (some languages
        // inflect month names inside a date).
        addUnique(names, withoutTrailingFullStop(foldCase(item(__ALTMON_1 + m))));
        addUnique(names, withoutTrailingFullStop(foldCase(item(_NL_ABALTMON_1 + m))));
#endif
    }
    for (int d = 0; d < 7; ++d) {
        addUnique(weekdayNames, withoutTrailingFullStop(foldCase(item(DAY_1 + d))));
        addUnique(weekdayNames, withoutTrailingFullStop(foldCase(item(ABDAY_1 + d))));
    }
    am = foldCase(trimBlanks(item(AM_STR)));
    pm = foldCase(trimBlanks(item(PM_STR)));

    // The short date form: the order of its parts, and its literal pieces as
    // separators.  Years are written with all their digits so that every date
    // reads back as itself (two-digit years read back only inside 1930..2029).
    dateSeparators = {"/", "-", "."};
    {
        const std::string format = expandComposites(item(D_FMT), std::string());
        std::string sequence;
        std::string written;
        bool usable = true;
        scanFormat(format, [&](const std::string& literal, const Conversion* conversion) {
            if (conversion == nullptr) {
                if (literal.find_first_of("0123456789:%") != std::string::npos) {
                    usable = false;
                }
                addUnique(dateSeparators, trimBlanks(literal));
                written += literal;
                return;
            }
            switch (conversion->letter) {
            case 'd':
            case 'e':
                sequence += 'D';
                written += conversion->prefix + conversion->letter;
                break;
            case 'm':
            case 'b':
            case 'B':
            case 'h':
                sequence += 'M';
                written += conversion->prefix + conversion->letter;
                break;
            case 'y':
            case 'Y':
                sequence += 'Y';
                written += conversion->prefix + 'Y';
                break;
            case 'a':
            case 'A':
                written += conversion->prefix + conversion->letter;
                break;
            default:
                usable = false;
                break;
            }
        });
        if (usable && sequence == "DMY") {
            order = DateOrder::DayMonthYear;
        } else if (usable && sequence == "YMD") {
            order = DateOrder::YearMonthDay;
        } else if (!(usable && sequence == "MDY")) {
            usable = false;
        }
        shortDateFormat = usable ? written : "%m/%d/%Y";
        if (!usable) {
            order = DateOrder::MonthDayYear;
        }
    }

    // The time of day: the locale's form when it is one that reads back
    // (hours, minutes and seconds separated by colons, with a morning or
    // afternoon marker where the hours count to 12), else 24-hour h:mm:ss.
    {
        const std::string format = expandComposites(item(T_FMT), item(T_FMT_AMPM));
        bool usable = !format.empty();
        bool twelveHour = false;
        bool marker = false;
        bool minutes = false;
        std::string written;
        scanFormat(format, [&](const std::string& literal, const Conversion* conversion) {
            if (conversion == nullptr) {
                if (literal.find_first_not_of(": ") != std::string::npos) {
                    usable = false;
                }
                written += literal;
                return;
            }
            written += conversion->prefix + conversion->letter;
            switch (conversion->letter) {
            case 'H':
            case 'k':
            case 'S':
                break;
            case 'M':
                minutes = true;
                break;
            case 'I':
            case 'l':
                twelveHour = true;
                break;
            case 'p':
            case 'P':
                // Read back only after the time it qualifies.
                marker = true;
                usable = usable && twelveHour;
                break;
            default:
                usable = false;
                break;
            }
        });
        if (twelveHour != marker || (marker && (am.empty() || pm.empty())) || !minutes) {
            usable = false;
        }
        timeFormat = usable ? written : "%H:%M:%S";
    }
}

std::string DateFacts::text(const char* localeText) const {
    return convertToUtf8(localeText != nullptr ? localeText : "", codeset_);
}

std::string DateFacts::item(int what) const {
    return text(nl_langinfo_l(static_cast<nl_item>(what), locale_.get()));
}

std::string DateFacts::format(const char* format, const std::tm& tm) const {
    // No conversion we write is long; the loop only guards against a locale
    // with very long names.
    for (std::size_t size = 128; size <= 8192; size *= 4) {
        std::string buffer(size, '\0');
        const std::size_t length =
            strftime_l(buffer.data(), buffer.size(), format, &tm, locale_.get());
        if (length > 0) {
            buffer.resize(length);
            return text(buffer.c_str());
        }
    }
    return {};
}

namespace {

std::shared_ptr<const NumberFacts> loadNumberFacts(const std::string& name) {
    const LocalePtr locale = openLocale(name);
    const std::string codeset = nl_langinfo_l(CODESET, locale.get());
    auto facts = std::make_shared<NumberFacts>();
    facts->decimalSeparator = convertToUtf8(nl_langinfo_l(RADIXCHAR, locale.get()), codeset);
    if (facts->decimalSeparator.empty()) {
        // Appended rather than assigned: GCC 12 warns falsely (-Wrestrict) on
        // the assignment of a short literal to a string.
        facts->decimalSeparator.push_back('.');
    }
    const std::string group = convertToUtf8(nl_langinfo_l(THOUSEP, locale.get()), codeset);
    if (!group.empty() && group != facts->decimalSeparator) {
        facts->groupSeparators.push_back(group);
        // Locales that group with a no-break space (U+00A0) or a narrow one
        // (U+202F): people type an ordinary space for it.
        if (group == "\xC2\xA0" || group == "\xE2\x80\xAF") {
            facts->groupSeparators.emplace_back(" ");
        }
    }
    return facts;
}

std::shared_ptr<const DateFacts> loadDateFacts(const std::string& name) {
    return std::make_shared<const DateFacts>(openLocale(name));
}

// Facts per locale name.  A handful of names is all a process ever sees; the
// bound only keeps an environment that keeps changing from growing the map.
template <class Facts>
class FactsCache {
public:
    using Loader = std::shared_ptr<const Facts> (*)(const std::string&);
    explicit FactsCache(Loader loader) : loader_(loader) {}

    std::shared_ptr<const Facts> get(const std::string& name) {
        const std::lock_guard lock(mutex_);
        if (auto found = entries_.find(name); found != entries_.end()) {
            return found->second;
        }
        if (entries_.size() >= kMaxEntries) {
            entries_.clear();
        }
        auto facts = loader_(name);
        entries_.emplace(name, facts);
        return facts;
    }

private:
    static constexpr std::size_t kMaxEntries = 32;
    Loader loader_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Facts>, std::less<>> entries_;
};

} // namespace

std::shared_ptr<const NumberFacts> userNumberFacts() {
    static FactsCache<NumberFacts> cache(&loadNumberFacts);
    return cache.get(localeName("LC_NUMERIC"));
}

std::shared_ptr<const DateFacts> userDateFacts() {
    static FactsCache<DateFacts> cache(&loadDateFacts);
    return cache.get(localeName("LC_TIME"));
}

} // namespace automation::detail
