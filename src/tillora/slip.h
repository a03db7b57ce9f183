// The sign slip as tillora prints it: receipt.txt split into parts at
// lines that are exactly "PAUSE", each part one report.
#ifndef VEK_TILLORA_SLIP_H_
#define VEK_TILLORA_SLIP_H_

#include <string>
#include <string_view>
#include <vector>

namespace tillora {

// Fixed page geometry of the report, in millimetres.
inline constexpr double kSlipPaperWidthMm = 210.08;
inline constexpr double kSlipTopMarginMm = 5;
inline constexpr double kSlipBottomMarginMm = 10;
inline constexpr double kSlipRightMarginMm = 10;
inline constexpr double kSlipTextLeftMm = 2.65;   // text column from the band's left edge
inline constexpr double kSlipTextWidthMm = 75.4;  // word-wrapped, left-aligned, 宋体 bold

// One report: the lines of one part and the settings of the page.
struct SlipReport {
  std::vector<std::string> lines;
  int left_margin_mm = 5;
  int page_length_mm = 188;
  int font_size_pt = 10;
};

// The parts of a slip file's bytes: split at lines that are exactly
// "PAUSE" (CR LF or LF line ends); the last part is kept even when empty.
std::vector<std::vector<std::string>> SplitSlip(std::string_view bytes);

}  // namespace tillora

#endif  // VEK_TILLORA_SLIP_H_
