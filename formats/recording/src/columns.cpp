// The names a header may give its columns: times with their units, gauges
// with their numbers, the thermistor.  Names compare without regard to
// letter case; unit symbols in brackets compare exactly.
#include <recording/layout.hpp>

#include <algorithm>
#include <array>

namespace recording {
namespace {

// Folds ASCII letters only, independent of the locale; the bytes of a UTF-8 character such as the
// micro sign pass unchanged and so compare exactly.
char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal takes no end for b and would read past a shorter
// one.
bool same(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool oneOf(std::string_view name, std::span<const std::string_view> names) noexcept {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return same(name, n); });
}

struct UnitWord {
    std::string_view word;
    TimeUnit unit;
};

// Words that are a unit, alone ("seconds") or after a time name and '_'
// ("time_ms").
constexpr std::array<UnitWord, 16> kUnitWords = {{
    {"s", TimeUnit::Seconds},
    {"sec", TimeUnit::Seconds},
    {"secs", TimeUnit::Seconds},
    {"seconds", TimeUnit::Seconds},
    {"ms", TimeUnit::Milliseconds},
    {"msec", TimeUnit::Milliseconds},
    {"millis", TimeUnit::Milliseconds},
    {"milliseconds", TimeUnit::Milliseconds},
    {"us", TimeUnit::Microseconds},
    {"\xc2\xb5s", TimeUnit::Microseconds},
    {"\xce\xbcs", TimeUnit::Microseconds},
    {"usec", TimeUnit::Microseconds},
    {"micros", TimeUnit::Microseconds},
    {"microseconds", TimeUnit::Microseconds},
    {"ns", TimeUnit::Nanoseconds},
    {"nanoseconds", TimeUnit::Nanoseconds},
}};

// With alone set, a word must be longer than three bytes: "secs" and "msec" are times by
// themselves, while "sec" and the three-byte micro sign spellings are not. After a time name each
// word in the table counts.
std::optional<TimeUnit> unitWord(std::string_view word, bool alone) noexcept {
    for (const UnitWord& u : kUnitWords) {
        // Alone, the bare symbols stay names ("s", "ms" are no time column).
        if (same(word, u.word) && (!alone || u.word.size() > 3)) {
            return u.unit;
        }
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 4> kTimeNames = {"t", "time", "timestamp", "elapsed"};
constexpr std::array<std::string_view, 6> kThermistorNames = {"th",         "therm", "thermistor",
                                                              "thermister", "temp",  "temperature"};
// The order does not change the result: "gauge3" tried against "g" leaves "auge3", which is not a
// number.
constexpr std::array<std::string_view, 3> kGaugePrefixes = {"gauge", "sg", "g"};

// "g0", "SG_3", "gauge 12": the number after a gauge prefix.
std::optional<std::uint32_t> gaugeNumber(std::string_view name) noexcept {
    for (const std::string_view prefix : kGaugePrefixes) {
        // The name must be longer than the prefix, so at least one character is left and front()
        // below is valid. A bare "g" is no gauge.
        if (name.size() <= prefix.size() || !same(name.substr(0, prefix.size()), prefix)) {
            continue;
        }
        std::string_view digits = name.substr(prefix.size());
        if (digits.front() == '_' || digits.front() == ' ') {
            digits.remove_prefix(1);
        }
        // "g_" is empty by now and fails here. At most four digits keep the number at 9999 or
        // below, so it cannot overflow.
        if (digits.empty() || digits.size() > 4 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::uint32_t n = 0;
        for (const char c : digits) {
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        return n;
    }
    return std::nullopt;
}

} // namespace

// Tries the roles in a fixed order, time, thermistor, axis, gauge, and the first match wins. A
// name that matches none keeps the role ColumnName starts with.
ColumnName readColumnName(const Column& column) noexcept {
    ColumnName out;
    const std::string_view name = column.name;
    std::optional<TimeUnit> named;
    bool time = false;
    if (oneOf(name, kTimeNames)) {
        time = true;
    } else if (const std::optional<TimeUnit> alone = unitWord(name, true)) {
        time = true;
        named = alone;
    } else if (const std::size_t cut = name.rfind('_'); cut != std::string_view::npos) {
        // Both halves around the last '_' must be known: "time_ms" splits into "time" and "ms".
        // "temp_s" has a unit but no time name, and "g_3" has no unit, so both go on to the later
        // roles.
        const std::optional<TimeUnit> suffix = unitWord(name.substr(cut + 1), false);
        if (suffix && oneOf(name.substr(0, cut), kTimeNames)) {
            time = true;
            named = suffix;
        }
    }
    if (time) {
        out.role = ColumnName::Role::Time;
        out.unit = named;
        if (!column.unit.empty()) {
            // A known bracket unit replaces the name's, even in a conflict: "t_ms [s]" is flagged
            // and carries seconds. An unknown one such as "time_ms [MS]" is flagged and leaves
            // milliseconds in place. "time [ms]" cannot conflict, as the name gives no unit.
            const std::optional<TimeUnit> bracket = timeUnitOfSymbol(column.unit);
            out.unknownUnit = !bracket.has_value();
            out.conflictingUnit = bracket && named && *bracket != *named;
            if (bracket) {
                out.unit = bracket;
            }
        }
        return out;
    }
    if (oneOf(name, kThermistorNames)) {
        out.role = ColumnName::Role::Thermistor;
    } else if (oneOf(name, kForceTorqueAxes)) {
        out.role = ColumnName::Role::Axis;
    } else if (const std::optional<std::uint32_t> n = gaugeNumber(name)) {
        out.role = ColumnName::Role::Gauge;
        out.gauge = *n;
    }
    return out;
}

// A unit already in the layout wins. Otherwise a unit text left on the time column is refused, and
// with no such text the reading keeps its defaults, which describeTimeColumn words as assumed.
Problem readTimeUnit(const Layout& layout, TimeReading& reading) noexcept {
    reading = TimeReading{};
    if (layout.timeUnit) {
        reading.unit = *layout.timeUnit;
        reading.assumed = false;
        return {};
    }
    // The bound check covers a time column that has no entry among the named columns.
    if (layout.time && *layout.time < layout.columns.size()) {
        const std::string& unit = layout.columns[*layout.time].unit;
        if (!unit.empty()) {
            // The text is a view of the layout's own string, so the layout must outlive the
            // problem until it is worded. The field counts from 1, the column index from 0.
            return {.fault = Fault::UnknownTimeUnit,
                    .line = layout.headerLine,
                    .field = *layout.time + 1,
                    .text = unit};
        }
    }
    return {};
}

// Gives, for example, time column 1 "time [ms]" in ms, or, with no named column and no unit, time
// column 1 in s (no unit named).
std::string describeTimeColumn(const Layout& layout, const TimeReading& reading) {
    std::string out = "time column ";
    const std::size_t column = layout.time.value_or(0);
    out += std::to_string(column + 1);
    if (column < layout.columns.size()) {
        const Column& c = layout.columns[column];
        out += " \"";
        out += c.name;
        if (!c.unit.empty()) {
            out += " [";
            out += c.unit;
            out += ']';
        }
        out += '"';
    }
    out += " in ";
    out += symbolOf(reading.unit);
    if (reading.assumed) {
        out += " (no unit named)";
    }
    return out;
}

} // namespace recording
