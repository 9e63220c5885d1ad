// veltrox: the command-line face of the VELTROX library.  Each subcommand
// lives in a file of its own; this file parses the command line and turns
// failures into messages on standard error and exit statuses:
//   0 success, 1 a failure (the library's error, bad input, a check that
//   found errors), 2 a command line that cannot be used.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "commands.hpp"
#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <veltrox/ft_sensor.hpp>

int main(int argc, char** argv) {
    // Under a limit on the file size (ulimit -f) a write past it fails with
    // EFBIG, ended like a full disk with one line and the temporary file
    // removed, instead of the signal killing the process and leaving it.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app("Force/torque transducer calibration files and conversions", "veltrox");
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag(
        "--version", [] { return "veltrox " + automation::make<veltrox::FTSensor>()->Version(); });
    int status = 0;
    veltrox_cli::addInfoCommand(app, status);
    veltrox_cli::addCheckCommand(app, status);
    veltrox_cli::addMatrixCommand(app, status);
    veltrox_cli::addConvertCommand(app, status);
    veltrox_cli::addRegisterCommands(app, status);
    veltrox_cli::addTypelibCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    } catch (const automation::Error& e) {
        veltrox_cli::printError(veltrox_cli::describe(e));
        return 1;
    } catch (const veltrox_cli::CommandError& e) {
        veltrox_cli::printError(e.what());
        return e.exitStatus();
    } catch (const std::bad_alloc&) {
        veltrox_cli::printError("out of memory");
        return 1;
    } catch (const std::exception& e) {
        veltrox_cli::printError(e.what());
        return 1;
    }
    return status;
}
