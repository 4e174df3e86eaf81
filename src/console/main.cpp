// SPDX-License-Identifier: GPL-3.0-or-later
// quibo-console: the QUIBO workbench in a terminal.
#include <fcntl.h>
#include <unistd.h>

#include "console/console.h"
#include "frontal/signaux.h"

int main(int argc, char** argv) {
    // A closed standard input would hand its number to the next descriptor opened, which
    // would then be read as input: it reads as empty instead.
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) ::open("/dev/null", O_RDONLY);
    // Before any thread exists, so that every thread inherits the blocked signals.
    BloqueSignauxArret();
    OPTIONS_CONSOLE options;
    const int code = LitOptionsConsole(argc, argv, options);
    if (code >= 0) return code;
    return LanceConsole(options);
}
