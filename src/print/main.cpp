// print: prints the slip file named in pos.ini on the receipt printer.
// Takes no arguments; anything on the command line is ignored.
// Exit code: 0 every copy printed (or printing is switched off), -1 the
// configuration cannot be read, 2 a copy did not wholly reach the printer
// port.
#include "print/print_tool.h"

int main() { return print::Run(); }
