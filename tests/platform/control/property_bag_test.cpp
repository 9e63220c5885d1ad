/*
 * Tests the property bag, an ordered list of named strings, and its text form of one name=value
 * per line. Entries go in through Write or FromText and come back through Read, Entries or ToText,
 * and several tests send a bag through text and back to compare. Writing refuses names that the
 * text form could not carry, while parsing refuses malformed text with a line number where one
 * applies.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/property_bag.hpp"
#include "error_matchers.hpp"

namespace {

using control::PropertyBag;

TEST(PropertyBagText, ValuesOfEveryKindSurviveTheTextForm) {
    PropertyBag bag;
    bag.Write("MaxForce", "20");
    bag.Write("Empty", "");
    // Only the first equals sign separates name from value, so those inside the value need no
    // escape.
    bag.Write("Equals", "a=b==c");
    bag.Write("Escapes", "back\\slash\nnew line\rreturn\ttab");
    bag.Write("Hash", "#not a comment");
    bag.Write("Unicode name \xc3\xa9", "\xe2\x82\xac \xf0\x9f\x98\x80");
    bag.Write("Spaces inside", "  kept  ");

    const PropertyBag back = PropertyBag::FromText(bag.ToText());
    // Bags compare by content, so this one check covers names and values alike, including the
    // empty value and the outer spaces.
    EXPECT_EQ(back, bag);
    // Order is the order of writing.
    ASSERT_EQ(back.Entries().size(), 7u);
    EXPECT_EQ(back.Entries().front().first, "MaxForce");
    EXPECT_EQ(back.Entries().back().first, "Spaces inside");
}

TEST(PropertyBagText, EveryEntryIsOneLine) {
    PropertyBag bag;
    bag.Write("A", "line\nbreak");
    bag.Write("B", "1");
    const std::string text = bag.ToText();
    // The expected text holds a backslash and the letter n where the value had a line break. The
    // leading newline in the search makes A start a line of its own.
    EXPECT_NE(text.find("\nA=line\\nbreak\nB=1\n"), std::string::npos) << text;
}

TEST(PropertyBagText, CommentsBlankLinesAndCarriageReturnsAreAccepted) {
    // A carriage return is dropped only before a line feed. A hash starts a comment only at the
    // start of a line, so "Name#with hash" is a name, and the last line needs no line end: three
    // entries in all.
    const PropertyBag bag = PropertyBag::FromText(
        "# saved by a host\r\n\r\nMaxForce=12.5\r\nName#with hash=x\n\nAzimuth=-3");
    ASSERT_NE(bag.Read("MaxForce"), nullptr);
    EXPECT_EQ(*bag.Read("MaxForce"), "12.5");
    ASSERT_NE(bag.Read("Azimuth"), nullptr);
    EXPECT_EQ(*bag.Read("Azimuth"), "-3");
    EXPECT_EQ(bag.Entries().size(), 3u);
}

TEST(PropertyBagText, EmptyTextIsAnEmptyBag) {
    EXPECT_TRUE(PropertyBag::FromText("").Empty());
    EXPECT_TRUE(PropertyBag::FromText("\n\n# nothing\n").Empty());
}

struct HostileText {
    const char* label;
    std::string text;
    std::string description;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const HostileText& c, std::ostream* os) {
    *os << c.label;
}

class PropertyBagHostileText : public ::testing::TestWithParam<HostileText> {};

// Runs once for each row below and checks the error number, description and source together, so
// changing the wording of a message breaks its row.
TEST_P(PropertyBagHostileText, IsRefusedWithALineAndAReason) {
    const HostileText& c = GetParam();
    EXPECT_TRUE(testing_support::raises([&] { PropertyBag::FromText(c.text); },
                                        PropertyBag::kBadTextError, c.description, std::nullopt,
                                        PropertyBag::kErrorSource));
}

// One byte over the limit, 1048577 in all. It has no equals sign either, so the expected message
// also shows that the length is checked before any line is parsed.
const std::string kLong(PropertyBag::kMaxTextBytes + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyBagHostileText,
    ::testing::Values(
        HostileText{"NoEquals", "A=1\njust text\n", "Line 2: expected name=value"},
        HostileText{"EmptyName", "=1", "Line 1: the name is empty"},
        HostileText{"Duplicate", "A=1\n# c\nA=2", "Line 3: the name \"A\" occurs twice"},
        HostileText{"SpaceAroundName", "A =1", "Line 1: the name begins or ends with a space"},
        HostileText{"ControlInName", "A\x01=1",
                    "Line 1: the name holds '=' or a control character"},
        HostileText{"NameTooLong", std::string(256, 'n') + "=1",
                    "Line 1: the name is longer than 255 bytes"},
        HostileText{"UnknownEscape", "A=\\x41", "Line 1: unknown escape in the value"},
        HostileText{"UnfinishedEscape", "A=1\\", "Line 1: the value ends in an unfinished escape"},
        HostileText{"ControlInValue", "A=\x1b[31m", "Line 1: the value holds a control character"},
        HostileText{"NulInValue", std::string("A=1\0 2", 6),
                    "Line 1: the value holds a control character"},
        HostileText{"LoneCarriageReturn", "A=1\rB=2",
                    "Line 1: the value holds a control character"},
        HostileText{"InvalidUtf8", "A=\xff\xfe", "The text is not UTF-8"},
        HostileText{"OverlongUtf8", "A=\xc0\xaf", "The text is not UTF-8"},
        HostileText{"Surrogate", "A=\xed\xa0\x80", "The text is not UTF-8"},
        HostileText{"TruncatedUtf8", "A=\xe2\x82", "The text is not UTF-8"},
        HostileText{"TooLong", kLong, "The text is longer than 1048576 bytes"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(PropertyBagWrite, RefusesNamesTheTextFormCannotCarry) {
    PropertyBag bag;
    // Each would be misread or refused on the way back: "#x" would become a comment, "a=b" would
    // split at the wrong place, and 300 bytes exceed the 255 allowed for a name.
    const std::string names[] = {"", "a=b", "#x", " x", "x ", "new\nline", std::string(300, 'n')};
    for (const std::string& name : names) {
        EXPECT_EQ(testing_support::errorNumber([&] { bag.Write(name, "1"); }),
                  PropertyBag::kBadNameError)
            << name;
    }
    // The byte 0xff never occurs in UTF-8. A bad value raises a different error number from a bad
    // name.
    EXPECT_EQ(testing_support::errorNumber([&] { bag.Write("A", "\xff"); }),
              PropertyBag::kBadTextError);
    // A refused write leaves no partial entry behind.
    EXPECT_TRUE(bag.Empty());
}

TEST(PropertyBagWrite, ReplacesInPlaceAndRemoves) {
    PropertyBag bag;
    bag.Write("A", "1");
    bag.Write("B", "2");
    // Writing an existing name changes its value where it stands: A stays ahead of B and no third
    // entry appears.
    bag.Write("A", "3");
    ASSERT_EQ(bag.Entries().size(), 2u);
    EXPECT_EQ(bag.Entries()[0], (PropertyBag::Entry{"A", "3"}));
    EXPECT_TRUE(bag.Remove("A"));
    // Removing a missing name is not an error; the result only tells whether there was something
    // to remove.
    EXPECT_FALSE(bag.Remove("A"));
    EXPECT_EQ(bag.Read("A"), nullptr);
    // Names compare exactly.
    EXPECT_EQ(bag.Read("b"), nullptr);
}

} // namespace
