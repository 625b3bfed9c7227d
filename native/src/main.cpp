/*
 * Hands the process to the shell's startup entry point, returning its exit code.
 */
#include "shell/startup.h"

int main() { return tolvo::entry_point(); }
