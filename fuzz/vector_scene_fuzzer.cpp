// One frame of the visualizer's vector scene with arbitrary full scales, view
// angles, vectors, bounds and background, drawn on the recording surface.
// Undefined arithmetic (a double converted to int that does not fit) is a
// finding through the sanitizer.  Checked: in a view that can be drawn (bounds
// with area, finite angles), each vector with a positive full scale and finite
// components is drawn, clipped or not, whatever its magnitude; every pen of
// the frame is released.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz_support.hpp"
#include "pendra/vector_scene.hpp"
#include "surface/recording_surface.hpp"

namespace {

// Any double: NaN, infinities, subnormals and the extremes included, or an
// everyday one.
double AnyDouble(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) {
        return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
    }
    return input.ConsumeFloatingPointInRange<double>(-1000.0, 1000.0);
}

pendra::CVector3 AnyVector(FuzzedDataProvider& input) {
    const double x = AnyDouble(input);
    const double y = AnyDouble(input);
    return {x, y, AnyDouble(input)};
}

int AnyCoordinate(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? input.ConsumeIntegral<int>()
                               : input.ConsumeIntegralInRange<int>(-50, 2000);
}

bool Drawable(double limit, const pendra::CVector3& v) {
    return limit > 0.0 && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const double maxForce = AnyDouble(input);
    const double maxTorque = AnyDouble(input);
    const double azimuth = AnyDouble(input);
    const double elevation = AnyDouble(input);
    const double inclination = AnyDouble(input);
    const pendra::CVector3 force = AnyVector(input);
    const pendra::CVector3 torque = AnyVector(input);
    const int left = AnyCoordinate(input);
    const int top = AnyCoordinate(input);
    const surface::Rect bounds{left, top, AnyCoordinate(input), AnyCoordinate(input)};
    const bool optimized = input.ConsumeBool();
    const auto background = input.ConsumeIntegral<surface::ColorRef>();

    pendra::CVectorScene scene;
    scene.SetMaxForce(maxForce);
    scene.SetMaxTorque(maxTorque);
    scene.SetAzimuth(azimuth);
    scene.SetElevation(elevation);
    scene.SetInclination(inclination);
    scene.SetForce(force);
    scene.SetTorque(torque);
    surface::RecordingSurface surface;
    scene.Draw(surface, bounds, optimized, background);

    for (const surface::Call& call : surface.Calls()) {
        const auto* pen = std::get_if<surface::call::CreatePen>(&call);
        if (pen != nullptr && surface.Pens().IsLive(pen->pen)) {
            fuzzing::Fail("a pen of the frame was not released");
        }
    }
    const std::int64_t width = std::int64_t{bounds.right} - bounds.left;
    const std::int64_t height = std::int64_t{bounds.bottom} - bounds.top;
    const bool viewDrawn = width > 0 && height > 0 && width <= pendra::CVectorScene::kMaxExtent &&
                           height <= pendra::CVectorScene::kMaxExtent && std::isfinite(azimuth) &&
                           std::isfinite(elevation) && std::isfinite(inclination);
    if (!viewDrawn) {
        return 0;
    }
    int vectorPens = 0;
    for (const surface::Call& call : surface.Calls()) {
        if (const auto* pen = std::get_if<surface::call::CreatePen>(&call)) {
            vectorPens += pen->width > 1 ? 1 : 0;
        }
    }
    const int expected =
        (Drawable(maxForce, force) ? 1 : 0) + (Drawable(maxTorque, torque) ? 1 : 0);
    if (vectorPens != expected) {
        fuzzing::Fail("a vector that can be shown was left out of the frame");
    }
    return 0;
}
