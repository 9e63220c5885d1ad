// The shared readers: attributes, lenient numbers, number lists and the
// host's numeric arrays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <automation/safearray.hpp>
#include <automation/variant.hpp>

#include "error_matchers.hpp"
#include "errors.hpp"
#include "value_reading.hpp"
#include "xmldoc/document.hpp"

using namespace veltrox;
using automation::Variant;
using testing_support::raises;

namespace {

// ---- ReadAttribute --------------------------------------------------------------------

class ReadAttributeTest : public ::testing::Test {
protected:
    // Writes and loads a small document and picks out the three elements that the tests read: one
    // with an empty Name, one without special features and one with a namespace prefix.
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("read_attribute_" + std::to_string(::getpid()) + ".xml");
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // it is loaded below.
        std::ofstream(path_) << R"(<?xml version="1.0" encoding="UTF-8"?>
<FTSensor xmlns:cal="urn:example:cal" Serial="FT0815">
  <Axis Name="" Values="1 &amp; 2"/>
  <Axis Name="Fx" Scale="2.5"/>
  <cal:Calibration cal:PartNumber="SI-40-2" PartNumber="plain"/>
</FTSensor>
)";
        ASSERT_TRUE(document_.load(path_.string()));
        const std::vector<xmldoc::Node> axes = document_.root()->descendantsByName("Axis");
        // Guards the two indexed reads that follow; the elements are expected in document order,
        // the empty Name first.
        ASSERT_EQ(axes.size(), 2u);
        emptyName_ = axes[0];
        fx_ = axes[1];
        const std::vector<xmldoc::Node> cals =
            document_.root()->descendantsByName("cal:Calibration");
        ASSERT_EQ(cals.size(), 1u);
        prefixed_ = cals[0];
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so the file is removed in that
    // case too.
    void TearDown() override { std::filesystem::remove(path_); }

    std::filesystem::path path_;
    xmldoc::Document document_;
    // Optional because the nodes exist only once SetUp has loaded the document. The tests
    // dereference them without a check, relying on SetUp's assertions: a fatal failure there skips
    // the test body.
    std::optional<xmldoc::Node> emptyName_, fx_, prefixed_;
};

// The third argument says whether the attribute is required and the fourth is the default, so "7"
// must be ignored here. The value comes back with its entities resolved: "1 &amp; 2" in the file
// reads as "1 & 2".
TEST_F(ReadAttributeTest, ReturnsThePresentValueWhateverTheDefault) {
    EXPECT_EQ(mdlPublic::ReadAttribute(*fx_, "Name", true, ""), "Fx");
    EXPECT_EQ(mdlPublic::ReadAttribute(*fx_, "Scale", false, "7"), "2.5");
    EXPECT_EQ(mdlPublic::ReadAttribute(*emptyName_, "Values", true, ""), "1 & 2");
    EXPECT_EQ(mdlPublic::ReadAttribute(*document_.root(), "Serial", true, ""), "FT0815");
}

// Presence decides, not content: Name="" counts as present, so it neither raises an error when
// required nor gives way to "fallback".
TEST_F(ReadAttributeTest, APresentEmptyValueIsTheEmptyStringNotTheDefault) {
    EXPECT_EQ(mdlPublic::ReadAttribute(*emptyName_, "Name", true, ""), "");
    EXPECT_EQ(mdlPublic::ReadAttribute(*emptyName_, "Name", false, "fallback"), "");
}

// The second case asks for "name" on an element that has "Name": the difference in case makes it
// absent, and the default is returned.
TEST_F(ReadAttributeTest, AnAbsentOptionalAttributeGivesTheDefault) {
    EXPECT_EQ(mdlPublic::ReadAttribute(*fx_, "Units", false, "lb"), "lb");
    EXPECT_EQ(mdlPublic::ReadAttribute(*fx_, "name", false, "other"), "other");
}

// The message is a fixed prefix followed by element/@attribute, with both names repeated as they
// were given, including the prefix cal: and the trailing blank in "PartNumber ". The default "x"
// must not stand in for a required attribute.
TEST_F(ReadAttributeTest, AnAbsentRequiredAttributeNamesElementAndAttribute) {
    struct Case {
        xmldoc::Node element;
        std::string name;
        std::string description;
    };
    const std::string prefix = "Calibration file is missing a required attribute: ";
    const std::vector<Case> cases = {
        {*fx_, "CalDate", prefix + "Axis/@CalDate"},
        {*fx_, "name", prefix + "Axis/@name"}, // names are case-sensitive
        {*fx_, "NAME", prefix + "Axis/@NAME"},
        {*prefixed_, "Missing", prefix + "cal:Calibration/@Missing"},
        {*prefixed_, "PartNumber ", prefix + "cal:Calibration/@PartNumber "},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(raises([&] { mdlPublic::ReadAttribute(c.element, c.name, true, "x"); },
                           errParseCalFile, c.description))
            << c.name;
    }
}

// The element carries both cal:PartNumber and PartNumber, so a lookup that dropped the prefix
// would mix up the two values.
TEST_F(ReadAttributeTest, PrefixesArePartOfTheName) {
    EXPECT_EQ(mdlPublic::ReadAttribute(*prefixed_, "cal:PartNumber", true, ""), "SI-40-2");
    EXPECT_EQ(mdlPublic::ReadAttribute(*prefixed_, "PartNumber", true, ""), "plain");
}

// Overwrites the file and loads it into the same document, so the nodes picked in SetUp belong to
// the earlier content and are not used here. The first child is the text "text", which the error
// message names #text.
TEST_F(ReadAttributeTest, ANodeThatIsNotAnElementHasNoAttributes) {
    std::ofstream(path_) << "<Root>text<Child/></Root>";
    ASSERT_TRUE(document_.load(path_.string()));
    const std::vector<xmldoc::Node> children = document_.root()->children();
    ASSERT_FALSE(children.empty());
    ASSERT_FALSE(children[0].isElement());
    EXPECT_EQ(mdlPublic::ReadAttribute(children[0], "Name", false, "d"), "d");
    EXPECT_TRUE(raises([&] { mdlPublic::ReadAttribute(children[0], "Name", true, ""); },
                       errParseCalFile,
                       "Calibration file is missing a required attribute: #text/@Name"));
}

// ---- ReadNumber -----------------------------------------------------------------------

TEST(ReadNumber, ReadsTheLongestLeadingNumber) {
    struct Case {
        std::string text;
        double expected;
    };
    // Blanks are skipped even inside a number, so " 2 5" reads as 25, and reading stops at the
    // first character that cannot continue it, so "1,000" gives 1. One sign is accepted, which
    // makes "--5" read as 0. E and D both start an exponent, and an exponent without digits is
    // dropped: "1e+" gives 1.
    const std::vector<Case> cases = {
        {"20", 20},
        {"20 V", 20},
        {"1.5.3", 1.5},
        {"1,000", 1},
        {" 2 5", 25},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"-2", -2},
        {"+3", 3},
        {"- 4", -4},
        {"--5", 0},
        {"+-5", 0},
        {"0.1", 0.1},
        {".5", 0.5},
        {"-.25", -0.25},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"3e2", 300},
        {"3E+2", 300},
        {"1.5D3", 1500},
        {"2d-1", 0.2},
        {"1e", 1},
        {"1e+", 1},
        {"1ex", 1},
        {"1E5x", 100000},
        {"00012", 12},
        {"0.000", 0},
        {"1\n2", 12}, // line feeds are skipped like blanks
        {"1\t\t2.5", 12.5},
        {"1\r2", 1}, // a carriage return is not
        {"\xC2\xA0"
         "5",
         0}, // nor a no-break space
        {"7\xC2\xB0", 7},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.30000000000000004", 0.30000000000000004},
        {"4.44822161526", 4.44822161526},
    };
    // EXPECT_EQ compares without a tolerance, so the reader has to produce the very double that
    // the compiler makes of the literal.
    for (const Case& c : cases) {
        EXPECT_EQ(mdlPublic::ReadNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ReadNumber, HexadecimalAndOctalForms) {
    struct Case {
        std::string text;
        double expected;
    };
    // The digits end at the first one that is not valid in the base: "&HFFG" gives 15 * 16 + 15 =
    // 255 and "&O178" gives 1 * 8 + 7 = 15. A sign may stand before the ampersand but not after
    // the letter, so "-&H10" is -16 while "&H-1" is 0.
    const std::vector<Case> cases = {
        {"&HFF", 255},
        {"&hff", 255},
        {"&H1a", 26},
        {"&O17", 15},
        {"&o17", 15},
        {"&H", 0},
        {"&O", 0},
        {"&17", 0}, // only the letters H and O make a number of the ampersand
        {"&O8", 0}, // 8 is no octal digit
        {"&O178", 15},
        {"&HFFG", 255},
        {"& H 1 0", 16},
        {"&HFFFF", 65535}, // no 16-bit wrap-around
        {"&HFFFFFFFF", 4294967295.0},
        {"&O177777", 65535},
        {"-&H10", -16},
        {"+&O10", 8},
        {"&H-1", 0},
        {"&H0000000000000000000001", 1},
        // 2^68 - 1 and 2^66 - 1, rounded to the nearest double.
        {"&HFFFFFFFFFFFFFFFFF", 295147905179352825856.0},
        {"&O7777777777777777777777", 73786976294838206464.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdlPublic::ReadNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ReadNumber, MagnitudesBeyondTheDoubleRangeSaturateAndTinyOnesReadZero) {
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        std::string text;
        double expected;
    };
    // A value too large in either direction becomes the largest finite double with its sign, never
    // infinity, whether the size comes from the exponent, from many digits or from hexadecimal and
    // octal forms. One too small becomes 0, but the smallest subnormal double is still kept.
    const std::vector<Case> cases = {
        {"1e400", largest},
        {"-1e400", -largest},
        {"9e308", largest},
        {"1.7976931348623157e308", largest},
        {"1e99999999999999999999999", largest},
        {"1" + std::string(400, '0'), largest},
        {"&H" + std::string(300, 'F'), largest},
        {"-&O" + std::string(400, '7'), -largest},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"1e-99999999999999999999999", 0},
        {"0." + std::string(400, '0') + "1", 0},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const Case& c : cases) {
        const double value = mdlPublic::ReadNumber(c.text);
        // Some texts are over 400 characters long, so the message shows only the first 40.
        EXPECT_EQ(value, c.expected) << c.text.substr(0, 40);
        EXPECT_TRUE(std::isfinite(value));
    }
    // Zero never carries a sign.
    EXPECT_FALSE(std::signbit(mdlPublic::ReadNumber("-0")));
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the table above would accept either result for
    // this text; only the sign bit tells them apart.
    EXPECT_FALSE(std::signbit(mdlPublic::ReadNumber("-1e-400")));
}

// German notation uses the comma as its decimal sign, and a reader that followed it would turn
// "2,5" into 2.5. The expected 2 shows that the comma ends the number.
TEST(ReadNumber, IgnoresTheLocale) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(mdlPublic::ReadNumber("2.5"), 2.5);
    EXPECT_EQ(mdlPublic::ReadNumber("2,5"), 2);
    // The variable belongs to the whole process, so it is set to C for the tests that run after
    // this one.
    setenv("LC_ALL", "C", 1);
}

// ---- TrimLeadingBlanks ------------------------------------------------------------------

TEST(TrimLeadingBlanks, RemovesLeadingTabsAndSpacesOnly) {
    // Blanks behind the first other character stay, and line feeds and carriage returns are not
    // blanks here: "\n 1" comes back unchanged, although ReadNumber skips line feeds.
    EXPECT_EQ(mdlPublic::TrimLeadingBlanks(" \t \tab \t"), "ab \t");
    EXPECT_EQ(mdlPublic::TrimLeadingBlanks(" \t "), "");
    EXPECT_EQ(mdlPublic::TrimLeadingBlanks(""), "");
    EXPECT_EQ(mdlPublic::TrimLeadingBlanks("\n 1"), "\n 1");
    EXPECT_EQ(mdlPublic::TrimLeadingBlanks("\r1"), "\r1");
}

// ---- ParseNumberList --------------------------------------------------------------------

TEST(ParseNumberList, ReadsEachItemAndEndsWithOneExtraZero) {
    struct Case {
        std::string text;
        std::vector<double> expected;
    };
    // A run of tabs and spaces separates only once, and blanks at either end add no item, so "  7
    // " gives 7 and the closing zero. An empty or blank text still counts as one item that reads
    // 0, hence two zeros. "1\r\n2" is a single item, cut off by the carriage return, which gives
    // 1.
    const std::vector<Case> cases = {
        {"1.5 -2\t3e2", {1.5, -2, 300, 0}},
        {"  7  ", {7, 0}},
        {"", {0, 0}},
        {" \t \t", {0, 0}},
        {"1,5 2", {1, 2, 0}},
        {"a 2", {0, 2, 0}},
        {"4", {4, 0}},
        {"1 \t \t 2", {1, 2, 0}},
        {"\t-1\t-2\t", {-1, -2, 0}},
        {"&H10 &O10 10", {16, 8, 10, 0}},
        // Only tabs and spaces separate; a line feed inside an item is skipped by the reader.
        {"1\n2 3", {12, 3, 0}},
        {"1\r\n2", {1, 0}},
        {"0.5\xC2\xB0 \xC3\xA9 9", {0.5, 0, 9, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdlPublic::ParseNumberList(c.text), c.expected) << '"' << c.text << '"';
    }
}

// count items of "1" joined by the given separators in turn.
std::string list(std::size_t count, std::string_view separators) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // The index starts at 1, so with " \t" the first separator is the tab: three items
            // give "1\t1 1". With one-character separators the text is 2 * count - 1 characters
            // long.
            text += separators[i % separators.size()];
        }
        text += '1';
    }
    return text;
}

// True only for the exact overflow error, with number, text and source as expected. A different
// automation::Error gives false, as does a normal return, so a false result alone does not prove
// that the list was read.
bool overflows(const std::string& text) {
    try {
        mdlPublic::ParseNumberList(text);
    } catch (const automation::Error& e) {
        return e.number() == 6 && e.description() == "Overflow" && e.source() == "Automation";
    }
    return false;
}

// The limit concerns the position of the next tab or space, with a missing one placed just behind
// the text. At 32766 characters the missing tab lands on 32767 and still fits; one more character
// moves it to 32768 and overflows.
TEST(ParseNumberList, PositionsAbove32767OverflowAsSixteenBitNumbers) {
    // Only spaces: the missing tab is placed at the length plus one.
    const std::string fits = list(16383, " ") + " "; // 32766 characters
    ASSERT_EQ(fits.size(), 32766u);
    EXPECT_FALSE(overflows(fits));
    // The 16383 items and the closing zero.
    EXPECT_EQ(mdlPublic::ParseNumberList(fits).size(), 16384u);
    EXPECT_TRUE(overflows(fits + "1"));
    // One item without a blank: both separators are missing and are placed at 40001.
    EXPECT_TRUE(overflows(std::string(40000, '5')));

    // The first tab itself lies beyond 32767, although spaces come sooner.
    const std::string farTab = list(16384, " ") + "\t1"; // tab at 32768
    // The 16384 items and their spaces fill 32767 characters. A space at position 2 does not help,
    // because the position of the tab is determined as well.
    EXPECT_TRUE(overflows(farTab));

    // With both kinds of blank close together, a long text is fine.
    const std::string mixed = list(20000, " \t");
    // The text has 39,999 characters and still passes, so positions are counted from the start of
    // what remains to be read, not from the start of the whole text.
    EXPECT_FALSE(overflows(mixed));
    EXPECT_EQ(mdlPublic::ParseNumberList(mixed).size(), 20001u);
}

TEST(ParseNumberList, PositionsCountUtf16CodeUnits) {
    // U+00E9 is two bytes in UTF-8 and one unit in UTF-16; U+1F600 is four
    // bytes and two units.
    const std::string twoBytes = "\xC3\xA9";
    const std::string fourBytes = "\xF0\x9F\x98\x80";
    std::string e;
    for (int i = 0; i < 16383; ++i) {
        e += twoBytes + " ";
    }
    // The text takes 16383 * 3 = 49149 bytes but only 16383 * 2 = 32766 units, so a limit counted
    // in bytes would overflow where none is expected.
    ASSERT_GT(e.size(), 32767u);
    EXPECT_FALSE(overflows(e)); // 32766 units
    EXPECT_TRUE(overflows(e + twoBytes));

    std::string wide;
    for (int i = 0; i < 10922; ++i) {
        wide += fourBytes + " ";
    }
    // Each item takes two units and its space one, so 10922 * 3 = 32766. Counting characters
    // instead would give 21844, and the added "1" below would not overflow.
    EXPECT_FALSE(overflows(wide)); // 32766 units
    EXPECT_TRUE(overflows(wide + "1"));
}

TEST(ParseNumberList, CountsAbove32767Overflow) {
    // Alternating separators keep each blank close to the next, so the position limit stays out of
    // the way and only the number of items counts: 32767 of them fit, with the closing zero as
    // element 32768.
    EXPECT_EQ(mdlPublic::ParseNumberList(list(32767, " \t")).size(), 32768u);
    EXPECT_TRUE(overflows(list(32768, " \t")));
}

// ---- ReadNumericArray ---------------------------------------------------------------------

class ReadNumericArrayTest : public ::testing::Test {
protected:
    // Some elements are strings such as "2.5", whose expected values rely on the point as decimal
    // sign, so the locale variable is fixed before each test.
    void SetUp() override { setenv("LC_ALL", "C", 1); }

    // Builds a one-dimensional array whose elements may differ in type. put takes the subscript
    // and not the offset, so the subscripts start at lower: four items from -3 fill -3 to 0.
    static Variant variants(LONG lower, const std::vector<Variant>& items) {
        automation::SafeArray a =
            automation::SafeArray::vector(VT_VARIANT, lower, static_cast<ULONG>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::array<LONG, 1> at{lower + static_cast<LONG>(i)};
            a.put(at, items[i]);
        }
        return Variant::fromArray(std::move(a));
    }
};

TEST_F(ReadNumericArrayTest, ConvertsEveryElementFromAnyLowerBound) {
    // Five old values against three elements: the target must shrink to the length of the array
    // and keep none of them.
    std::vector<double> target{9, 9, 9, 9, 9};
    EXPECT_TRUE(mdlPublic::ReadNumericArray(
        variants(1, {Variant::fromInt16(1), Variant::fromString("2.5"), Variant::fromBool(true)}),
        target));
    // True converts to -1, the Automation value of a true Boolean, and not to 1.
    EXPECT_EQ(target, (std::vector<double>{1, 2.5, -1}));

    EXPECT_TRUE(mdlPublic::ReadNumericArray(
        variants(-3, {Variant(), Variant::fromInt32(70000), Variant::fromString(" 1e3 "),
                      Variant::fromDouble(-0.125)}),
        target));
    // An empty Variant counts as 0, 70000 shows that elements are not limited to 16 bits, and the
    // string is accepted with blanks around its number.
    EXPECT_EQ(target, (std::vector<double>{0, 70000, 1000, -0.125}));
}

TEST_F(ReadNumericArrayTest, ReadsArraysOfPlainNumbersAndByReferenceVariants) {
    automation::SafeArray a = automation::SafeArray::vector(VT_I2, 5, 3);
    // dataAs gives the raw storage, which is indexed from 0 although the subscripts of this array
    // start at 5.
    a.dataAs<std::int16_t>()[0] = 4;
    a.dataAs<std::int16_t>()[1] = -5;
    a.dataAs<std::int16_t>()[2] = 6;
    Variant shorts = Variant::fromArray(std::move(a));
    std::vector<double> target;
    EXPECT_TRUE(mdlPublic::ReadNumericArray(shorts, target));
    EXPECT_EQ(target, (std::vector<double>{4, -5, 6}));

    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    // The reference points into shorts and does not own the array, so shorts has to live until the
    // second read is done.
    ref.pvarVal = const_cast<VARIANT*>(&shorts.raw());
    // Emptied so that the second comparison cannot pass on values left over from the first read.
    target.clear();
    EXPECT_TRUE(mdlPublic::ReadNumericArray(Variant::view(ref), target));
    EXPECT_EQ(target, (std::vector<double>{4, -5, 6}));
}

TEST_F(ReadNumericArrayTest, StopsAtTheFirstElementThatIsNotNumeric) {
    struct Case {
        Variant bad;
        std::string what;
    };
    const std::vector<Case> cases = {
        {Variant::fromString("x"), "text"},
        {Variant::fromString(""), "empty text"},
        {Variant::null(), "Null"},
        {Variant::fromDate(automation::Date{40000}), "a date"},
    };
    for (const Case& c : cases) {
        std::vector<double> target{9, 9, 9, 9};
        EXPECT_FALSE(mdlPublic::ReadNumericArray(
            variants(1, {Variant::fromInt16(1), c.bad, Variant::fromDouble(3)}), target))
            << c.what;
        // The target already has the full length, with zeros from the failing element on. The 3 is
        // numeric but stands behind the failure, so it is not read: {1, bad, 3} leaves {1, 0, 0}.
        // Callers therefore have to check the result before using the target.
        EXPECT_EQ(target, (std::vector<double>{1, 0, 0})) << c.what;
    }
}

// No elements is a success and not a failure, and the old contents of the target are still
// dropped.
TEST_F(ReadNumericArrayTest, AnEmptyArrayGivesAnEmptyTarget) {
    std::vector<double> target{1, 2};
    EXPECT_TRUE(mdlPublic::ReadNumericArray(variants(0, {}), target));
    EXPECT_TRUE(target.empty());
}

// The error is raised before the target is touched, unlike the failing element above, which leaves
// zeros behind. An empty Variant is an error as the source, although it reads as 0 when it is an
// element.
TEST_F(ReadNumericArrayTest, ASourceWithoutArrayIsATypeMismatchAndLeavesTheTarget) {
    for (const Variant& source : {Variant::fromDouble(1), Variant::fromString("1 2"), Variant()}) {
        std::vector<double> target{7, 8};
        EXPECT_TRUE(raises([&] { mdlPublic::ReadNumericArray(source, target); }, 13,
                           "Type mismatch", std::nullopt, "Automation"));
        EXPECT_EQ(target, (std::vector<double>{7, 8}));
    }
}

// The reader handles one dimension only; a second one raises error 9 instead of being flattened
// into the list.
TEST_F(ReadNumericArrayTest, ATwoDimensionalArrayIsASubscriptError) {
    const std::array<automation::Bounds, 2> bounds{{{1, 3}, {1, 2}}};
    const Variant grid = Variant::fromArray(automation::SafeArray::create(VT_R8, bounds));
    std::vector<double> target;
    EXPECT_TRUE(raises([&] { mdlPublic::ReadNumericArray(grid, target); }, 9,
                       "Subscript out of range", std::nullopt, "Automation"));
}

// The largest accepted length is 32767, the top of a signed 16-bit number. One element more raises
// the error before the target is resized, so the 5 put there beforehand survives.
TEST_F(ReadNumericArrayTest, MoreThan32767ElementsOverflow) {
    std::vector<double> target{5};
    const Variant fits = Variant::fromArray(automation::SafeArray::vector(VT_R8, 0, 32767));
    EXPECT_TRUE(mdlPublic::ReadNumericArray(fits, target));
    EXPECT_EQ(target.size(), 32767u);

    target = {5};
    const Variant tooMany = Variant::fromArray(automation::SafeArray::vector(VT_R8, 0, 32768));
    EXPECT_TRUE(raises([&] { mdlPublic::ReadNumericArray(tooMany, target); }, 6, "Overflow",
                       std::nullopt, "Automation"));
    EXPECT_EQ(target, (std::vector<double>{5}));
}

} // namespace
