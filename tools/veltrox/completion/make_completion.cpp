// Writes the bash completion of veltrox: the template with the unit names
// the library accepts in place of @FORCE_UNITS@, @TORQUE_UNITS@,
// @DISTANCE_UNITS@ and @ANGLE_UNITS@, so that the completion offers exactly
// the library's vocabulary.  Run at build time:
//
//   make_completion TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include <veltrox/unit_names.hpp>

namespace {

using veltrox::UnitKind;

std::string wordsOf(UnitKind kind) {
    std::string words;
    for (const std::string& name : veltrox::KnownUnitNames(kind)) {
        words.append(words.empty() ? "" : " ").append(name);
    }
    return words;
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_completion TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "make_completion: cannot read %s\n", argv[1]);
        return 1;
    }
    replaceAll(text, "@FORCE_UNITS@", wordsOf(UnitKind::Force));
    replaceAll(text, "@TORQUE_UNITS@", wordsOf(UnitKind::Torque));
    replaceAll(text, "@DISTANCE_UNITS@", wordsOf(UnitKind::Distance));
    replaceAll(text, "@ANGLE_UNITS@", wordsOf(UnitKind::Angle));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_completion: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
