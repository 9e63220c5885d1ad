// pendra-view's command line, as a user types it.

#include <gtest/gtest.h>

#include "view_options.hpp"

namespace {

using pendraview::ParsedOptions;
using pendraview::ParseViewOptions;
using Action = ParsedOptions::Action;

// Takes the list by value so that the program's name can go in front, where a real command line
// has it.
ParsedOptions Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("pendra-view"));
    return ParseViewOptions(arguments);
}

TEST(ViewOptions, DefaultsReadStandardInputAtTheSavedView) {
    const auto parsed = Parse({});
    ASSERT_EQ(parsed.action, Action::Run);
    EXPECT_TRUE(parsed.options.input.isEmpty());
    // These three stay unset, which differs from being 0: an azimuth the user typed can be told
    // from one left out.
    EXPECT_FALSE(parsed.options.maxForce || parsed.options.azimuth || parsed.options.elevation);
    // 0 can stand for no replay rate given, since a typed --replay=0 is refused.
    EXPECT_EQ(parsed.options.replayRate, 0.0);
    EXPECT_FALSE(parsed.options.defaultView);
    // A lone dash gives the same empty input as naming no file.
    EXPECT_TRUE(Parse({"-"}).options.input.isEmpty());
}

TEST(ViewOptions, ValuesWithEqualsOrApartAndNegative) {
    // The -15 stands apart from its option and begins with a dash, yet must be read as a value and
    // not as another option. The inclination of 400 is kept as typed, neither wrapped to 40 nor
    // refused.
    const auto parsed =
        Parse({"--max-force=50", "--max-torque", "2.5", "--azimuth=-30", "--elevation", "-15",
               "--inclination=400", "--replay=250", "--seconds", "3", "--default-view", "in.csv"});
    // If parsing fails, the parser's own message is printed and the test stops before reading the
    // options.
    ASSERT_EQ(parsed.action, Action::Run) << parsed.text.toStdString();
    const auto& o = parsed.options;
    EXPECT_EQ(o.maxForce, 50.0);
    EXPECT_EQ(o.maxTorque, 2.5);
    EXPECT_EQ(o.azimuth, -30.0);
    EXPECT_EQ(o.elevation, -15.0);
    EXPECT_EQ(o.inclination, 400.0);
    EXPECT_EQ(o.replayRate, 250.0);
    EXPECT_EQ(o.seconds, 3.0);
    EXPECT_TRUE(o.defaultView);
    EXPECT_EQ(o.input, QStringLiteral("in.csv"));
}

TEST(ViewOptions, RefusesBadValuesWithAMessage) {
    // Each case breaks one rule. Qt reads "inf" as a valid double, so refusing it takes a check
    // beyond the conversion. The option without a value stands last, as a following argument would
    // be taken for its value.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--max-force=0"}, "--max-force must be greater than 0"},
        {{"--max-torque=-1"}, "--max-torque must be greater than 0"},
        {{"--azimuth=north"}, "--azimuth: 'north' is not a number"},
        {{"--elevation=inf"}, "--elevation: 'inf' is not a number"},
        {{"--replay=0"}, "--replay must be greater than 0"},
        {{"--seconds=0"}, "--seconds must lie between 0.1 and 3600"},
        {{"a.csv", "b.csv"}, "only one input file can be shown, got 2"},
        {{"--colour=red"}, "Unknown option 'colour'."},
        {{"--max-force"}, "Missing value after '--max-force'."},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.action, Action::Error) << c.message;
        // Comparing just the start leaves the parser free to add more after the message.
        EXPECT_TRUE(parsed.text.startsWith(QString::fromUtf8(c.message)))
            << parsed.text.toStdString();
    }
}

TEST(ViewOptions, HelpNamesTheOptions) {
    const auto parsed = Parse({"--help"});
    ASSERT_EQ(parsed.action, Action::Help);
    EXPECT_TRUE(parsed.text.startsWith("Usage: pendra-view [options] [FILE]\n"));
    // The usage line is fixed word for word, but of each option only the name is looked for, so
    // descriptions can be reworded freely.
    for (const char* name : {"--max-force", "--max-torque", "--azimuth", "--elevation",
                             "--inclination", "--replay", "--seconds", "--default-view"}) {
        EXPECT_TRUE(parsed.text.contains(QString::fromLatin1(name))) << name;
    }
}

} // namespace
