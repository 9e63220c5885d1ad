// pendra-view's command line, as a user types it.

#include <gtest/gtest.h>

#include "view_options.hpp"

namespace {

using pendraview::ParsedOptions;
using pendraview::ParseViewOptions;
using Action = ParsedOptions::Action;

ParsedOptions Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("pendra-view"));
    return ParseViewOptions(arguments);
}

TEST(ViewOptions, DefaultsReadStandardInputAtTheSavedView) {
    const auto parsed = Parse({});
    ASSERT_EQ(parsed.action, Action::Run);
    EXPECT_TRUE(parsed.options.input.isEmpty());
    EXPECT_FALSE(parsed.options.maxForce || parsed.options.azimuth || parsed.options.elevation);
    EXPECT_EQ(parsed.options.replayRate, 0.0);
    EXPECT_FALSE(parsed.options.defaultView);
    EXPECT_TRUE(Parse({"-"}).options.input.isEmpty());
}

TEST(ViewOptions, ValuesWithEqualsOrApartAndNegative) {
    const auto parsed =
        Parse({"--max-force=50", "--max-torque", "2.5", "--azimuth=-30", "--elevation", "-15",
               "--inclination=400", "--replay=250", "--seconds", "3", "--default-view", "in.csv"});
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
        {{"--bias-rows=0"}, "--bias-rows must be a whole number from 1 to 1000000, not '0'"},
        {{"--bias-rows=2.5"}, "--bias-rows must be a whole number from 1 to 1000000"},
        {{"--bias-rows=-3"}, "--bias-rows must be a whole number from 1 to 1000000"},
        {{"--bias-rows=1000001"}, "--bias-rows must be a whole number from 1 to 1000000"},
        {{"--tare-samples=ten"}, "--tare-samples must be a whole number from 1 to 10000000"},
        {{"--tare-samples=0"}, "--tare-samples must be a whole number from 1 to 10000000"},
        {{"--calibration-file="}, "--calibration-file needs the path of a calibration file"},
        {{"--force-units=lb"}, "--force-units applies to voltages in: give --calibration-file"},
        {{"--transform=Dz=1mm"}, "--transform applies to voltages in: give --calibration-file"},
        {{"--input-format=f64"}, "--input-format applies to voltages in: give --calibration-file"},
        {{"--time-column"}, "--time-column applies to voltages in: give --calibration-file"},
        {{"--calibration-file=c.xml", "--temp-comp=yes"}, "--temp-comp must be on or off"},
        {{"--calibration-file=c.xml", "--input-format=hdf5"},
         "--input-format must be csv, f64 or f32, not 'hdf5'"},
        {{"--calibration-file=c.xml", "--channels=6"}, "--channels applies to f64 and f32 input"},
        {{"--calibration-file=c.xml", "--input-format=f32", "--channels=0"},
         "--channels must be a whole number from 1 to 32767"},
        {{"--calibration-file=c.xml", "--input-format=f32", "--channels=40000"},
         "--channels must be a whole number from 1 to 32767"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.action, Action::Error) << c.message;
        EXPECT_TRUE(parsed.text.startsWith(QString::fromUtf8(c.message)))
            << parsed.text.toStdString();
    }
}

TEST(ViewOptions, TheConversionsSetUpAsTheCommandTakesIt) {
    const auto parsed =
        Parse({"--calibration-file", "cal.xml", "--calibration=FT-1", "--force-units=lb",
               "--torque-units", "in-lb", "--transform=Dz=25mm", "--transform", "Rz=30degrees",
               "--temp-comp=off", "--input-format=f32", "--channels=7", "--time-column",
               "--bias-rows=50", "--tare-samples=20", "volts.f32"});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.text.toStdString();
    const auto& o = parsed.options;
    EXPECT_EQ(o.calibrationFile, QStringLiteral("cal.xml"));
    EXPECT_EQ(o.calibration, "FT-1");
    EXPECT_EQ(o.forceUnits, "lb");
    EXPECT_EQ(o.torqueUnits, "in-lb");
    EXPECT_EQ(o.transforms, (std::vector<std::string>{"Dz=25mm", "Rz=30degrees"}));
    EXPECT_EQ(o.tempComp, "off");
    EXPECT_EQ(o.inputFormat, QStringLiteral("f32"));
    EXPECT_EQ(o.channels, 7u);
    EXPECT_TRUE(o.timeColumn);
    EXPECT_EQ(o.biasRows, 50u);
    EXPECT_EQ(o.tareSamples, std::optional<std::size_t>(20));
    EXPECT_EQ(o.input, QStringLiteral("volts.f32"));
    // Forces in may be tared from their first samples too.
    EXPECT_EQ(Parse({"--bias-rows=5"}).options.biasRows, 5u);
}

TEST(ViewOptions, HelpNamesTheOptions) {
    const auto parsed = Parse({"--help"});
    ASSERT_EQ(parsed.action, Action::Help);
    EXPECT_TRUE(parsed.text.startsWith("Usage: pendra-view [options] [FILE]\n"));
    for (const char* name :
         {"--max-force", "--max-torque", "--azimuth", "--elevation", "--inclination", "--replay",
          "--seconds", "--default-view", "--calibration-file", "--bias-rows", "--tare-samples"}) {
        EXPECT_TRUE(parsed.text.contains(QString::fromLatin1(name))) << name;
    }
}

} // namespace
