// The template slip: the lines of .\receiptfmt\receipt_emv.fmt with their
// placeholders ("%" and a number) filled from the transaction context,
// written to the slip file.
#ifndef VEK_CARVEX_TEMPLATE_SLIP_H_
#define VEK_CARVEX_TEMPLATE_SLIP_H_

#include <cstddef>

namespace carvex {

struct TerminalConfig;
struct TransContext;

// Longest slip line in bytes; an expanded line that would be longer is cut
// at a GBK character boundary.
inline constexpr size_t kSlipLineMax = 1023;

// Writes the slip file `slip_path` from the template
// .\receiptfmt\receipt_emv.fmt, `context` and `config`. 0; -1 the slip file
// cannot be created; -2 the template cannot be opened; -3 the slip could not
// be written whole (the file is removed).
int BuildTemplateSlip(const TransContext& context, const TerminalConfig& config, const char* slip_path);

// The template's path, relative to the current directory.
const char* SlipTemplatePath();

// Expands one template line (a NUL-terminated text of any length) with the
// values of `context` and `config` into `out`, which holds kSlipLineMax + 1 bytes and receives a NUL-terminated
// text. 0: the line is to be written; -1: left out for a wrong card type, a
// short remark or a number out of range; -5: left out for an empty value.
// On -1 and -5 `out` holds an empty text.
int ExpandSlipLine(const TransContext& context, const TerminalConfig& config, const char* line, char* out);

}  // namespace carvex

#endif  // VEK_CARVEX_TEMPLATE_SLIP_H_
