// veltrox typelib: the type library of VELTROX as IDL text.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "commands.hpp"
#include "option_checks.hpp"
#include <automation/text.hpp>
#include <files/file_replacement.hpp>
#include <veltrox/veltrox.h>

namespace veltrox_cli {

void addTypelibCommand(CLI::App& app, int& status) {
    // Shared with the callback, which runs during parsing, after this function has returned.
    // status is captured by reference, so the caller's variable must live until then.
    auto output = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "typelib",
        "Write the type library (identifiers, classes, DISPIDs, error constants) as IDL");
    cmd->add_option("-o,--output", *output, "The file to write; standard output when left out")
        ->check(nonEmpty());
    cmd->callback([output, &status] {
        BSTR text = nullptr;
        if (FAILED(veltrox_type_library_idl(&text))) {
            throw CommandError("the type library cannot be written: out of memory");
        }
        const std::string idl = automation::bstrToUtf8(text);
        // The text is ours to free once idl holds its own UTF-8 copy; nothing below may use the
        // BSTR.
        SysFreeString(text);
        if (output->empty() || *output == "-") {
            std::cout << idl;
            // Output is buffered, so a failed write, as on a full disk, may show in the stream's
            // state only after the flush.
            std::cout.flush();
            if (!std::cout) {
                throw CommandError("cannot write to standard output");
            }
        } else {
            const files::FileError error =
                files::replaceFile(*output, idl, {.waitForReader = true});
            if (error) {
                throw CommandError("cannot write " + error.message());
            }
        }
        // Reached only when the whole text was written; the failures above leave by exception.
        status = 0;
    });
}

} // namespace veltrox_cli
