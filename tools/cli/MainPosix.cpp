#include "tools/cli/ToolMain.h"

// The arguments are the bytes of the command line; file names among them are
// used as they are.
int main(int argc, char** argv) {
    return ToolMain(argc, argv);
}
