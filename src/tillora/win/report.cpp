/*
 * Lays out slip reports in physical units and hands them to a PageSink page by page.
 * DrawSlipReport converts millimetres to device pixels, wraps each line to the text column, and
 * asks the sink for a new page when a row would pass the bottom margin. PrinterPages maps pages
 * onto a print job. BitmapPages draws each page into a white DIB and keeps a copy of its pixels.
 * PrintSlipReport prepares the default printer with the slip's paper size, and SaveSlipReport
 * writes the bitmap pages out as PNG files.
 */
#include "tillora/win/report.h"

#include <winspool.h>

#include <algorithm>

#include "tillora/win/fonts.h"
#include "tillora/win/gbk.h"
#include "tillora/win/png.h"

namespace tillora::win {

namespace {

// Rounds to the nearest pixel: 25.4 mm at 96 dpi gives 96, and 10 mm at 96 dpi gives 37.8 + 0.5,
// truncated to 38.
int Mm(double mm, int dpi) { return static_cast<int>(mm * dpi / 25.4 + 0.5); }

// Splits one line into rows no wider than `width`: at the last blank that
// fits, else after the last character that fits (at least one). A row is
// measured on a bounded stretch of the line, so a line of any length
// costs time in proportion to its length.
std::vector<std::wstring> Wrap(HDC dc, const std::wstring& line, int width) {
  // Only this many characters are measured per row, so a very long line never makes one
  // measurement cost its whole length.
  constexpr size_t kMeasured = 1024;  // more than any row can hold
  std::vector<std::wstring> rows;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t left = line.size() - pos;
    int n = static_cast<int>(left < kMeasured ? left : kMeasured);
    int fit = 0;
    SIZE size;
    // If measuring fails, the whole stretch is treated as fitting.
    if (!GetTextExtentExPointW(dc, line.c_str() + pos, n, width, &fit, nullptr, &size)) fit = n;
    // Everything left fits, so it becomes the last row.
    if (fit >= static_cast<int>(left)) {
      rows.push_back(line.substr(pos));
      break;
    }
    if (fit < 1) fit = 1;
    size_t cut = pos + static_cast<size_t>(fit);
    // The search starts at `cut` itself, so a blank right after the fitting text counts and is
    // dropped. For "ab cd" with three characters fitting, cut is 3, the blank at 2 is found, and
    // the row is "ab". Requiring blank > pos keeps a leading blank from producing an empty row
    // that never advances.
    size_t blank = line.find_last_of(L' ', cut);
    if (blank != std::wstring::npos && blank > pos) {
      rows.push_back(line.substr(pos, blank - pos));
      pos = blank + 1;
    } else {
      rows.push_back(line.substr(pos, cut - pos));
      pos = cut;
    }
  }
  // An empty line still yields one empty row, so it takes up a row of height on the page.
  if (rows.empty()) rows.emplace_back();
  return rows;
}

}  // namespace

int DrawSlipReport(const tillora::SlipReport& report, PageSink& sink) {
  int pages = 0;
  HDC dc = sink.BeginPage();
  if (dc == nullptr) return 0;
  ++pages;
  int dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
  int dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  // Printer offsets are subtracted because the printer's origin is the corner of the printable
  // area, while positions here are measured from the paper edge.
  int off_x = GetDeviceCaps(dc, PHYSICALOFFSETX);
  int off_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
  // Clamping keeps out-of-range settings from giving a negative or absurd layout.
  int left_mm = std::clamp(report.left_margin_mm, 0, 200);
  int length_mm = std::clamp(report.page_length_mm, 1, 10000);
  int points = std::clamp(report.font_size_pt, 1, 200);
  int x = Mm(left_mm + tillora::kSlipTextLeftMm, dpi_x) - off_x;
  int width = std::max(1, Mm(tillora::kSlipTextWidthMm, dpi_x));
  int top = Mm(tillora::kSlipTopMarginMm, dpi_y) - off_y;
  int bottom = Mm(length_mm - tillora::kSlipBottomMarginMm, dpi_y) - off_y;

  HFONT font = MakeFontPt(dc, "宋体", points, true);
  auto prepare = [&](HDC page) {
    SelectObject(page, font);
    SetBkMode(page, TRANSPARENT);
    SetTextColor(page, RGB(0, 0, 0));
    SetTextAlign(page, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  };
  prepare(dc);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // Kept at least 1 pixel, so y always advances.
  int row_height = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));

  int y = top;
  for (const std::string& line : report.lines) {
    for (const std::wstring& row : Wrap(dc, Wide(line), width)) {
      // A row that does not fit goes to the next page, unless the page is
      // still empty (a page shorter than a row still takes one).
      if (y + row_height > bottom && y > top) {
        sink.EndPage();
        dc = sink.BeginPage();
        // When the sink refuses a page, drawing stops and the pages already started are counted.
        if (dc == nullptr) {
          DeleteObject(font);
          return pages;
        }
        ++pages;
        prepare(dc);
        y = top;
      }
      if (!row.empty()) TextOutW(dc, x, y, row.c_str(), static_cast<int>(row.size()));
      y += row_height;
    }
  }
  sink.EndPage();
  // The font is deselected before it is deleted, since the device context still holds it.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  return pages;
}

// Sizes the page from the paper width and the page length at screen resolution. A negative height
// makes the DIB top-down, matching the pixel order WritePng expects.
BitmapPages::BitmapPages(int page_length_mm) {
  HDC screen = GetDC(nullptr);
  dpi_x_ = GetDeviceCaps(screen, LOGPIXELSX);
  dpi_y_ = GetDeviceCaps(screen, LOGPIXELSY);
  dc_ = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  width_ = Mm(tillora::kSlipPaperWidthMm, dpi_x_);
  height_ = std::max(1, Mm(std::clamp(page_length_mm, 1, 10000), dpi_y_));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  // The previous bitmap is kept so the destructor can select it back before deleting this one.
  if (bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
}

BitmapPages::~BitmapPages() {
  if (old_ != nullptr) SelectObject(dc_, old_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (dc_ != nullptr) DeleteDC(dc_);
}

HDC BitmapPages::BeginPage() {
  if (bitmap_ == nullptr) return nullptr;
  RECT all{0, 0, width_, height_};
  // Every page starts white, because the same bitmap is reused for each page.
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return dc_;
}

void BitmapPages::EndPage() {
  // Flushing makes sure all pending GDI drawing has reached the bits before they are copied.
  GdiFlush();
  Page page;
  page.width = width_;
  page.height = height_;
  const auto* bits = static_cast<const uint32_t*>(bits_);
  page.pixels.assign(bits, bits + static_cast<size_t>(width_) * static_cast<size_t>(height_));
  // The top byte of each pixel is cleared, so every stored pixel is 0x00RRGGBB.
  for (uint32_t& p : page.pixels) p &= 0x00FFFFFFu;
  pages_.push_back(std::move(page));
}

namespace {

class PrinterPages : public PageSink {
 public:
  explicit PrinterPages(HDC dc) : dc_(dc) {}
  // StartPage returns a positive value on success. Any other result ends the report.
  HDC BeginPage() override { return ::StartPage(dc_) > 0 ? dc_ : nullptr; }
  void EndPage() override { ::EndPage(dc_); }

 private:
  HDC dc_;
};

}  // namespace

PrintResult PrintSlipReport(const tillora::SlipReport& report) {
  DWORD size = 0;
  // The first call only asks for the buffer size. A size of 0 means there is no default printer.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return PrintResult::kNoPrinter;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return PrintResult::kNoPrinter;
  // Trims the name to the length before its terminating zero.
  name.resize(wcslen(name.c_str()));

  // Paper 210.08 mm wide and the page length long, portrait.
  std::vector<char> mode_bytes;
  DEVMODEW* mode = nullptr;
  HANDLE printer = nullptr;
  if (OpenPrinterW(name.data(), &printer, nullptr)) {
    LONG n = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    if (n > 0) {
      mode_bytes.resize(static_cast<size_t>(n));
      mode = reinterpret_cast<DEVMODEW*>(mode_bytes.data());
      if (DocumentPropertiesW(nullptr, printer, name.data(), mode, nullptr, DM_OUT_BUFFER) == IDOK) {
        mode->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION;
        // Paper sizes are in tenths of a millimetre: 2101 means 210.1 mm. A 140 mm page becomes
        // 1400, and the page length is capped at 3000 mm.
        mode->dmPaperWidth = 2101;
        mode->dmPaperLength = static_cast<short>(std::clamp(report.page_length_mm, 1, 3000) * 10);
        mode->dmOrientation = DMORIENT_PORTRAIT;
      } else {
        // When the driver does not fill in its settings, the device context is created with the
        // driver's defaults.
        mode = nullptr;
      }
    }
    ClosePrinter(printer);
  }
  HDC dc = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, mode);
  if (dc == nullptr) return PrintResult::kFailed;
  std::wstring title = Wide("签购单");
  DOCINFOW doc{};
  doc.cbSize = sizeof(doc);
  doc.lpszDocName = title.c_str();
  PrintResult result = PrintResult::kFailed;
  if (StartDocW(dc, &doc) > 0) {
    PrinterPages sink(dc);
    int pages = DrawSlipReport(report, sink);
    // Counts as printed only if the job closed properly and at least one page was drawn.
    result = EndDoc(dc) > 0 && pages > 0 ? PrintResult::kPrinted : PrintResult::kFailed;
  }
  DeleteDC(dc);
  return result;
}

int SaveSlipReport(const tillora::SlipReport& report, const std::string& prefix) {
  BitmapPages sink(report.page_length_mm);
  DrawSlipReport(report, sink);
  int written = 0;
  for (const auto& page : sink.pages()) {
    std::string path = prefix + "-" + std::to_string(written + 1) + ".png";
    // Stops at the first file that cannot be written. The count returned is the number of files
    // written, numbered from 1.
    if (!WritePng(path, page.width, page.height, page.pixels.data())) break;
    ++written;
  }
  return written;
}

}  // namespace tillora::win
