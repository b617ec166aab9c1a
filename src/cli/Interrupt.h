#pragma once
// Ctrl+C and SIGTERM for kavelo-cli: the first asks the run to stop (every handheld ends after the
// exchange under way and is reported as it stands); a second one ends the program at once.

#include <QString>
#include <optional>

namespace kavelo::cli::interrupt {

// Installs the handlers. errIsTerminal: a second signal first ends the line that a bar or a board
// left on the terminal.
bool Install(bool errIsTerminal);
// Whether the first signal has come: from any thread, lock-free.
bool Requested();
// A line read from fd (the terminal), that gives way to the first signal: nothing at the end of
// the input or once a signal has come.
std::optional<QString> ReadLine(int fd);

} // namespace kavelo::cli::interrupt
