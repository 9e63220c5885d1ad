// The subcommands of veltrox.  Each adds itself to the application; its
// callback runs the command and leaves the exit status in status.
#pragma once

namespace CLI {
class App;
}

namespace veltrox_cli {

void addInfoCommand(CLI::App& app, int& status);
void addCheckCommand(CLI::App& app, int& status);
void addMatrixCommand(CLI::App& app, int& status);
void addConvertCommand(CLI::App& app, int& status);
void addRegisterCommands(CLI::App& app, int& status);
void addTypelibCommand(CLI::App& app, int& status);

} // namespace veltrox_cli
