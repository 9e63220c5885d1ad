// The working matrix: calibration matrix, unit scaling, transforms, the cache
// and GetMatrix, through C++ and through IDispatch::Invoke.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <veltrox/veltrox.h>

#include "conversion_fixture.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "matrix_vector.hpp"

namespace {

using namespace conversion_testing;
using testing_support::failedWith;
using testing_support::raises;

constexpr DISPID kGetMatrix = VELTROX_DISPID_CALIBRATION_GETMATRIX;
constexpr DISPID kConvertToFT = VELTROX_DISPID_CALIBRATION_CONVERTTOFT;

constexpr double kNewton = 4.44822161526;
constexpr double kNewtonMetre = 0.112984829028;
constexpr double kFootPound = 0.08333333333;

// The matrix of a GetMatrix result: VT_ARRAY | VT_R8, two dimensions, lower bounds 0.
Dense matrixOf(const automation::Variant& v) {
    EXPECT_EQ(v.type(), VT_ARRAY | VT_R8);
    const automation::SafeArrayView a = v.array();
    EXPECT_EQ(a.dims(), 2u);
    EXPECT_EQ(a.lowerBound(1), 0);
    EXPECT_EQ(a.lowerBound(2), 0);
    const ULONG rows = a.count(1);
    const ULONG columns = a.count(2);
    Dense m(rows, std::vector<double>(columns));
    for (ULONG r = 0; r < rows; ++r) {
        for (ULONG c = 0; c < columns; ++c) {
            m[r][c] = a.dataAs<double>()[r + c * rows];
        }
    }
    return m;
}

// C(i, j) = value j / scale of axis i.
Dense calibrationMatrix(const std::vector<AxisRow>& axes, int gauges) {
    Dense c;
    for (const AxisRow& a : axes) {
        std::vector<double> row;
        for (int j = 0; j < gauges; ++j) {
            row.push_back((j < static_cast<int>(a.values.size()) ? a.values[j] : 0.0) / a.scale);
        }
        c.push_back(row);
    }
    return c;
}

class WorkingMatrixTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(WorkingMatrixTest, OwnUnitsGiveCoefficientsOverScaleThroughCppAndDispatch) {
    CalibrationFile file;
    file.axes = sixAxes();
    auto cal = loadCalibration(folder, file);
    const Dense expected = calibrationMatrix(file.axes, 6);

    EXPECT_EQ(matrixOf(cal->GetMatrix()), expected);
    auto r = testing_support::call(cal->dispatch(), kGetMatrix,
                                   {testing_support::missing(), testing_support::missing()});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(matrixOf(r.value), expected);
}

// Rows of force axes (names beginning with a capital F) take the force
// scale, every other row the torque scale; an empty argument is the current unit.
TEST_F(WorkingMatrixTest, UnitScalesApplyRowByRowByAxisKind) {
    CalibrationFile file;
    file.axes = {{"Fx", {1, 2, 3, 4, 5, 6}, 1.0},
                 {"fz", {2, 0, 1, 0, 3, 1}, 1.0},
                 {"Tz", {0.5, 1, 0, 2, 0, 1}, 1.0}};
    auto cal = loadCalibration(folder, file);
    const Dense c = calibrationMatrix(file.axes, 6);

    struct Case {
        std::string force, torque;
        double sF, sT;
    };
    const Case cases[] = {
        {"", "", 1.0, 1.0},
        {"N", "", kNewton, 1.0},
        {"", "Nm", 1.0, kNewtonMetre},
        {"N", "N-m", kNewton, kNewtonMetre},
        {"lbf", "ft-lb", 1.0, kFootPound},
        {"klb", "in-lb", 0.001, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.force + " / " + k.torque);
        Dense expected = c;
        for (std::size_t j = 0; j < 6; ++j) {
            expected[0][j] = c[0][j] * k.sF;
            expected[1][j] = c[1][j] * k.sT; // "fz" is a torque axis
            expected[2][j] = c[2][j] * k.sT;
        }
        EXPECT_EQ(matrixOf(cal->GetMatrix(k.force, k.torque)), expected);
        auto r =
            testing_support::call(cal->dispatch(), kGetMatrix,
                                  {testing_support::str(k.force), testing_support::str(k.torque)});
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(matrixOf(r.value), expected);
    }
}

TEST_F(WorkingMatrixTest, CurrentUnitsStandForEmptyArguments) {
    CalibrationFile file;
    file.axes = sixAxes();
    auto cal = loadCalibration(folder, file);
    cal->LetForceUnits("N");
    cal->LetTorqueUnits("Nm");
    EXPECT_EQ(matrixOf(cal->GetMatrix()), matrixOf(cal->GetMatrix("N", "Nm")));
}

TEST_F(WorkingMatrixTest, CalibrationWithoutSixAxesIgnoresAllTransforms) {
    CalibrationFile file;
    file.axes = {
        {"Fx", {1, 2, 3, 4, 5, 6}}, {"Fy", {6, 5, 4, 3, 2, 1}}, {"Tz", {1, 0, 1, 0, 1, 0}}};
    file.basicTransform = R"(Dz="10" Rx="30")";
    auto cal = loadCalibration(folder, file);
    EXPECT_EQ(matrixOf(cal->GetMatrix()), calibrationMatrix(file.axes, 6));
}

// Without units of a kind that kind is not rescaled and the requested name
// is not looked at; a six-axis calibration needs all three for its transforms.
TEST_F(WorkingMatrixTest, MissingCalibrationUnits) {
    CalibrationFile file;
    file.forceUnits.reset();
    file.torqueUnits.reset();
    file.distUnits.reset();
    file.axes = {{"Fx", {1, 2, 3, 4, 5, 6}}, {"Tz", {1, 0, 1, 0, 1, 0}}};
    auto three = loadCalibration(folder, file);
    EXPECT_EQ(matrixOf(three->GetMatrix("bogus", "nonsense")), calibrationMatrix(file.axes, 6));

    file.axes = sixAxes();
    auto six = loadCalibration(folder, file);
    EXPECT_TRUE(raises([&] { six->GetMatrix(); }, veltrox::errBadUnits, "Unknown force units: "));
}

TEST_F(WorkingMatrixTest, UnknownRequestedUnitsRaiseBadUnits) {
    CalibrationFile file;
    file.axes = sixAxes();
    auto cal = loadCalibration(folder, file);
    EXPECT_TRUE(raises([&] { cal->GetMatrix("Newton", ""); }, veltrox::errBadUnits,
                       "Unknown force units: Newton"));
    EXPECT_TRUE(raises([&] { cal->GetMatrix("", "nm"); }, veltrox::errBadUnits,
                       "Unknown torque units: nm"));
    auto r = testing_support::call(cal->dispatch(), kGetMatrix,
                                   {testing_support::str("N "), testing_support::missing()});
    EXPECT_TRUE(failedWith(r, veltrox::errBadUnits, "Unknown force units: N "));
}

// Arithmetic and array failures inside the build come out as errUnknown
// "Internal error: " with the run time's description, never as an infinity.
TEST_F(WorkingMatrixTest, RunTimeFailuresOfTheBuildAreInternalErrors) {
    struct Case {
        const char* what;
        CalibrationFile file;
        std::string description;
    };
    CalibrationFile zeroScale;
    zeroScale.axes = sixAxes();
    zeroScale.axes[2].scale = 0.0;
    CalibrationFile shortValues;
    shortValues.axes = sixAxes();
    shortValues.axes[4].values.resize(4); // two fewer than the gauges
    CalibrationFile noAxes;
    CalibrationFile huge;
    huge.axes = sixAxes();
    huge.axes[0].values[0] = 1e300;
    huge.axes[0].scale = 1e-300;

    const Case cases[] = {
        {"a scale of 0", zeroScale, "Internal error: Division by zero"},
        {"values shorter than the gauges", shortValues, "Internal error: Subscript out of range"},
        {"no axes", noAxes, "Internal error: Subscript out of range"},
        {"an overflowing coefficient", huge, "Internal error: Overflow"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto cal = loadCalibration(folder, k.file);
        EXPECT_TRUE(raises([&] { cal->GetMatrix(); }, veltrox::errUnknown, k.description, 1312));
        auto r = testing_support::call(cal->dispatch(), kGetMatrix);
        EXPECT_TRUE(failedWith(r, veltrox::errUnknown, k.description, 1312));
    }
}

// A one-value shorter list acts as if its last number were 0 (the trailing 0.0).
TEST_F(WorkingMatrixTest, ValuesOneShortReadTheTrailingZero) {
    CalibrationFile file;
    file.axes = sixAxes();
    file.axes[1].values.resize(5);
    auto cal = loadCalibration(folder, file);
    EXPECT_EQ(matrixOf(cal->GetMatrix())[1][5], 0.0);
}

// A tool transform folded in through the ToolTransforms reference: GetMatrix
// sees it at once; T × M with a single Dx of 1 on an lb / in-lb / in
// calibration adds Fz to Ty and subtracts Fy from Tz.
TEST_F(WorkingMatrixTest, ToolTransformsActFromTheLeft) {
    CalibrationFile file;
    file.axes = sixAxes();
    auto cal = loadCalibration(folder, file);
    const Dense c = calibrationMatrix(file.axes, 6);
    cal->ToolTransforms()->Add("Dx", 1.0, "in");
    const Dense w = matrixOf(cal->GetMatrix());
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(w[4][j], c[4][j] + c[2][j]) << j;
        EXPECT_EQ(w[5][j], -c[1][j] + c[5][j]) << j;
        EXPECT_EQ(w[0][j], c[0][j]) << j;
    }
}

// ---- The cache of ConvertToFT --------------------------------------------------

class WorkingMatrixCacheTest : public WorkingMatrixTest {
protected:
    void SetUp() override {
        CalibrationFile file;
        file.axes = sixAxes();
        cal = loadCalibration(folder, file);
        sample = doubles({0.25, -0.5, 1.0, 0.75, -1.25, 2.0});
    }

    std::vector<double> convert(std::string_view f = {}, std::string_view t = {}) {
        return resultValues(cal->ConvertToFT(sample, f, t));
    }

    automation::ComPtr<veltrox::Calibration> cal;
    automation::Variant sample;
};

// Two conversions with the same key use one build: a transform added through
// a reference taken before the build is not seen until something marks the
// cache dirty (here a read of ToolTransforms).
TEST_F(WorkingMatrixCacheTest, SameKeyReusesTheMatrixUntilMarkedDirty) {
    auto transforms = cal->ToolTransforms();
    const std::vector<double> before = convert();
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
    transforms->Add("Dz", 2.0, "in");
    EXPECT_EQ(convert(), before);
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());

    cal->ToolTransforms();
    EXPECT_TRUE(internalsOf(cal).MatrixDirty());
    const std::vector<double> after = convert();
    EXPECT_NE(after, before);
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
}

// "lbf" and "lb" give the same matrix but are different keys.
TEST_F(WorkingMatrixCacheTest, KeyIsTheUnitNameAsGiven) {
    auto transforms = cal->ToolTransforms();
    const std::vector<double> stale = convert("lb", "in-lb");
    transforms->Add("Rz", 90.0, "degrees");
    EXPECT_EQ(convert("lb", "in-lb"), stale);
    EXPECT_NE(convert("lbf", "in-lb"), stale);
    EXPECT_NE(convert("lb", "lbf-in"), stale);
}

TEST_F(WorkingMatrixCacheTest, FailedBuildLeavesTheCacheAsItWas) {
    auto transforms = cal->ToolTransforms();
    const std::vector<double> stale = convert("N", "Nm");
    transforms->Add("Dy", 1.0, "in");
    EXPECT_TRUE(raises([&] { cal->ConvertToFT(sample, "bogus", "Nm"); }, veltrox::errBadUnits,
                       "Unknown force units: bogus"));
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
    EXPECT_EQ(convert("N", "Nm"), stale);
}

// GetMatrix builds afresh and neither reads nor writes the cache.
TEST_F(WorkingMatrixCacheTest, GetMatrixLeavesTheCacheAlone) {
    auto transforms = cal->ToolTransforms();
    const std::vector<double> stale = convert();
    transforms->Add("Dx", 3.0, "in");
    const Dense fresh = matrixOf(cal->GetMatrix());
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
    EXPECT_EQ(convert(), stale);
    EXPECT_EQ(fresh, matrixOf(cal->GetMatrix()));

    cal->LetTempCompEnabled(false);
    EXPECT_TRUE(internalsOf(cal).MatrixDirty());
    cal->GetMatrix();
    EXPECT_TRUE(internalsOf(cal).MatrixDirty());
}

// Every setting that feeds the matrix marks the cache dirty.
TEST_F(WorkingMatrixCacheTest, SettingsMarkTheCacheDirty) {
    struct Case {
        const char* what;
        std::function<void(veltrox::Calibration&)> change;
    };
    const Case cases[] = {
        {"ForceUnits", [](veltrox::Calibration& c) { c.LetForceUnits("lb"); }},
        {"TorqueUnits", [](veltrox::Calibration& c) { c.LetTorqueUnits("in-lb"); }},
        {"DistUnits", [](veltrox::Calibration& c) { c.LetDistUnits("mm"); }},
        {"AngleUnits", [](veltrox::Calibration& c) { c.LetAngleUnits("rad"); }},
        {"TempCompEnabled", [](veltrox::Calibration& c) { c.LetTempCompEnabled(false); }},
        {"ResetDefaults", [](veltrox::Calibration& c) { c.ResetDefaults(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        convert();
        ASSERT_FALSE(internalsOf(cal).MatrixDirty());
        k.change(*cal);
        EXPECT_TRUE(internalsOf(cal).MatrixDirty());
    }
    convert();
    cal->Bias(sample);
    cal->ClearBias();
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
}

// The product of the cached matrix and the sample equals the product of the
// matrix that GetMatrix hands out, computed by MatrixTimesVector.
TEST_F(WorkingMatrixCacheTest, ConversionIsTheWorkingMatrixTimesTheSample) {
    cal->ToolTransforms()->Add("Rx", 30.0, "degrees");
    const Dense w = matrixOf(cal->GetMatrix("N", "Nm"));
    veltrox::Matrix m(6, 6);
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = 0; j < 6; ++j) {
            m(i, j) = w[i][j];
        }
    }
    const std::vector<double> v{0.25, -0.5, 1.0, 0.75, -1.25, 2.0};
    EXPECT_EQ(convert("N", "Nm"), veltrox::mdlPublic::MatrixTimesVector(m, v));
    auto r = testing_support::call(
        cal->dispatch(), kConvertToFT,
        {testing_support::byRef(sample), testing_support::str("N"), testing_support::str("Nm")});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(resultValues(r.value), veltrox::mdlPublic::MatrixTimesVector(m, v));
}

} // namespace
