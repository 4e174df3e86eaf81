// quibo-console: the QUIBO workbench in a terminal.
#include "console/console.h"
#include "frontal/signaux.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the blocked signals.
    BloqueSignauxArret();
    OPTIONS_CONSOLE options;
    const int code = LitOptionsConsole(argc, argv, options);
    if (code >= 0) return code;
    return LanceConsole(options);
}
