// Checking the error record that a C++ call raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <automation/error.hpp>

namespace testing_support {

// The number of the error that f raises, or nullopt when it raises none.
template <class F>
std::optional<int> errorNumber(F&& f) {
    try {
        f();
    } catch (const automation::Error& e) {
        return e.number();
    }
    return std::nullopt;
}

// Runs f and checks that it raises automation::Error with this record.
template <class F>
::testing::AssertionResult raises(F&& f, std::int32_t number, const std::string& description,
                                  std::optional<std::uint32_t> helpContext = std::nullopt,
                                  const std::string& source = "F/T Module") {
    try {
        f();
    } catch (const automation::Error& e) {
        if (e.number() == number && e.description() == description && e.source() == source &&
            e.helpContext() == helpContext) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "raised " << std::hex << e.number() << std::dec << " \"" << e.description()
               << "\" source \"" << e.source() << "\" help "
               << (e.helpContext() ? std::to_string(*e.helpContext()) : std::string("none"));
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "raised a foreign exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "raised nothing";
}

} // namespace testing_support
