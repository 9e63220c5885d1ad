// veltrox-idl: writes the type library of VELTROX (identifiers, version, every
// class with its dispatch interface, DISPIDs and help strings, ErrorConstants)
// as IDL text to standard output, or to the file named on the command line.
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <automation/typelib.hpp>

#include "identifiers.hpp"
#include "type_library.hpp"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "-h" ||
                                   std::string_view(argv[1]) == "--help"))) {
        std::cerr << "usage: veltrox-idl [output-file]\n"
                     "Writes the VELTROX type library as IDL text.\n";
        return argc > 2 ? 2 : 0;
    }
    try {
        const std::string idl = automation::toIdl(veltrox::TypeLibrary());
        if (argc == 2) {
            std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
            out << idl;
            out.close();
            if (!out) {
                std::cerr << "veltrox-idl: cannot write " << argv[1] << "\n";
                return 1;
            }
            return 0;
        }
        std::cout << idl;
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "veltrox-idl: cannot write to standard output\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "veltrox-idl: " << e.what() << "\n";
        return 1;
    }
}
