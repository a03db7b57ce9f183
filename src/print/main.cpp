// print: prints the slip file named in pos.ini on the receipt printer.
// Takes no arguments; anything on the command line is ignored.
#include "print/print_tool.h"

int main() { return print::Run(); }
