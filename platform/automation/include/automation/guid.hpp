// Interface and class identifiers known at compile time, parsed from their text form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <automation/abi.h>

namespace automation {

// A GUID with value semantics.  Layout-compatible with the ABI's GUID.
struct AUTOMATION_API Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces;
    // a malformed text fails to compile when used in a constant expression.
    static constexpr Guid parse(std::string_view text) {
        if (!text.empty() && text.front() == '{') {
            if (text.size() != 38 || text.back() != '}') {
                throw "malformed GUID";
            }
            text = text.substr(1, 36);
        }
        if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
            text[23] != '-') {
            throw "malformed GUID";
        }
        Guid g;
        g.data1 = static_cast<std::uint32_t>(hex(text, 0, 8));
        g.data2 = static_cast<std::uint16_t>(hex(text, 9, 4));
        g.data3 = static_cast<std::uint16_t>(hex(text, 14, 4));
        g.data4[0] = static_cast<std::uint8_t>(hex(text, 19, 2));
        g.data4[1] = static_cast<std::uint8_t>(hex(text, 21, 2));
        for (std::size_t i = 0; i < 6; ++i) {
            g.data4[2 + i] = static_cast<std::uint8_t>(hex(text, 24 + 2 * i, 2));
        }
        return g;
    }

    static const Guid& from(const GUID& g) noexcept { return *reinterpret_cast<const Guid*>(&g); }
    const GUID& abi() const noexcept { return *reinterpret_cast<const GUID*>(this); }

    // Lower-case text without braces.
    std::string toString() const;

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

private:
    static constexpr std::uint64_t hex(std::string_view t, std::size_t at, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            const char c = t[i];
            int d = -1;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            }
            if (d < 0) {
                throw "malformed GUID";
            }
            v = v * 16 + static_cast<std::uint64_t>(d);
        }
        return v;
    }
};

static_assert(sizeof(Guid) == sizeof(GUID));

// The same identifier as the binary interface's GUID, for constant-initialised
// exported identifiers.
constexpr GUID toAbi(const Guid& g) {
    return GUID{g.data1,
                g.data2,
                g.data3,
                {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                 g.data4[7]}};
}

} // namespace automation
