// The sign slip report: one part of the slip drawn as pages onto any
// device context (the default printer's, or bitmaps in the tests). Page
// length, left margin and font size come with the report; the text column
// is 75.4 mm wide at 2.65 mm right of the left margin, top margin 5 mm,
// bottom margin 10 mm, 宋体 bold (or a Chinese face the system has),
// word-wrapped, left-aligned.
#ifndef VEK_TILLORA_WIN_REPORT_H_
#define VEK_TILLORA_WIN_REPORT_H_

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tillora/slip.h"

namespace tillora::win {

// Where the pages go: a device context per page.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // The device context of a new page; null stops the report.
  virtual HDC BeginPage() = 0;
  virtual void EndPage() = 0;
};

// Draws the report; returns the number of pages (at least one: an empty
// report is an empty page).
int DrawSlipReport(const tillora::SlipReport& report, PageSink& sink);

// Pages as white 32-bit bitmaps of the paper's size at the screen's
// resolution.
class BitmapPages : public PageSink {
 public:
  struct Page {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // top row first, 0x00RRGGBB
  };
  explicit BitmapPages(int page_length_mm);
  ~BitmapPages() override;
  HDC BeginPage() override;
  void EndPage() override;

  const std::vector<Page>& pages() const { return pages_; }
  int dpi_x() const { return dpi_x_; }
  int dpi_y() const { return dpi_y_; }

 private:
  int width_ = 0, height_ = 0, dpi_x_ = 96, dpi_y_ = 96;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  std::vector<Page> pages_;
};

enum class PrintResult { kPrinted, kNoPrinter, kFailed };

// Sends the report to the system's default printer, on paper 210.08 mm
// wide and the report's page length long.
PrintResult PrintSlipReport(const tillora::SlipReport& report);

// Draws the report into bitmaps and writes them as PNG files
// `prefix`-1.png, `prefix`-2.png, ...; returns the number of pages written.
int SaveSlipReport(const tillora::SlipReport& report, const std::string& prefix);

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_REPORT_H_
