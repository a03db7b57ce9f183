// Sign slips and their printing, as the completion uses them.
#ifndef VEK_CARVEX_SLIP_H_
#define VEK_CARVEX_SLIP_H_

namespace carvex {

// Writes the slip file from the template .\receiptfmt\receipt_emv.fmt and
// the transaction context. 0; -1 the slip file cannot be created; -2 the
// template cannot be opened.
int BuildTemplateSlip();

}  // namespace carvex

#endif  // VEK_CARVEX_SLIP_H_
