// Sign slips and their printing, as the completion uses them.
#ifndef VEK_CARVEX_SLIP_H_
#define VEK_CARVEX_SLIP_H_

namespace carvex {

struct TerminalConfig;
struct TransContext;

// Writes the slip file `slip_path` from the template
// .\receiptfmt\receipt_emv.fmt, `context` and `config`. 0; -1 the slip file
// cannot be created; -2 the template cannot be opened; -3 the slip could not
// be written whole (the file is removed).
int BuildTemplateSlip(const TransContext& context, const TerminalConfig& config, const char* slip_path);

}  // namespace carvex

#endif  // VEK_CARVEX_SLIP_H_
