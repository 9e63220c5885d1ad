// Replays arbitrary bytes as a script file against a sensor that has the
// example calibrations loaded.  A replay that succeeds must save a script
// that replays to the same set-up: saved again, it gives the same text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include <automation/com_ptr.hpp>
#include <veltrox/ft_sensor.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::ScratchFile script("script.xml");
    static const fuzzing::ScratchFile saved("saved.xml");
    static const fuzzing::ScratchFile resaved("resaved.xml");
    static const std::string examples =
        fuzzing::ExampleFile("calibrations/ft-sensor-two-calibrations.xml");
    script.Write(data, size);

    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(examples);
    if (!fuzzing::Attempt([&] { sensor->LoadScript(script.Path()); })) {
        return 0;
    }
    if (!fuzzing::Attempt([&] { sensor->SaveScript(saved.Path()); })) {
        return 0; // a set-up that no script can carry is refused, not written
    }
    auto replayed = automation::make<veltrox::FTSensor>();
    replayed->LetCalFilePath(examples);
    if (!fuzzing::Attempt([&] { replayed->LoadScript(saved.Path()); })) {
        fuzzing::Fail("a saved script does not replay:\n" + saved.Read());
    }
    if (!fuzzing::Attempt([&] { replayed->SaveScript(resaved.Path()); })) {
        fuzzing::Fail("a replayed set-up cannot be saved again:\n" + saved.Read());
    }
    if (saved.Read() != resaved.Read()) {
        fuzzing::Fail("a saved script replays to another set-up:\n" + saved.Read() +
                      "\nsaved again:\n" + resaved.Read());
    }
    return 0;
}
