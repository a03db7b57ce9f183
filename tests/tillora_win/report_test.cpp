// The sign slip report drawn into bitmaps: pages, the text column at the
// left margin, word wrap and page breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tillora/slip.h"
#include "tillora/win/png.h"
#include "tillora/win/report.h"

namespace {

using tillora::win::BitmapPages;

int Px(double mm, int dpi) { return static_cast<int>(mm * dpi / 25.4 + 0.5); }

bool Dark(uint32_t pixel) {
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r + g + b < 3 * 128;
}

// Where the ink of a page lies.
struct Ink {
  int count = 0;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Ink InkOf(const BitmapPages::Page& page) {
  Ink ink;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (!Dark(page.pixels[static_cast<size_t>(y) * page.width + x])) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

// Draws each part as its own report, as the slip printing does.
std::vector<BitmapPages::Page> DrawParts(const std::string& slip, int left_mm, int length_mm, int* dpi_x, int* dpi_y) {
  std::vector<BitmapPages::Page> pages;
  for (const auto& part : tillora::SplitSlip(slip)) {
    tillora::SlipReport report;
    report.lines = part;
    report.left_margin_mm = left_mm;
    report.page_length_mm = length_mm;
    report.font_size_pt = 10;
    BitmapPages sink(length_mm);
    tillora::win::DrawSlipReport(report, sink);
    *dpi_x = sink.dpi_x();
    *dpi_y = sink.dpi_y();
    pages.insert(pages.end(), sink.pages().begin(), sink.pages().end());
  }
  return pages;
}

TEST(SlipReportTest, TwoPartSlipIsTwoPagesInsideTheTextColumn) {
  // A merchant's and a cardholder's copy; the second carries a line far
  // longer than the column, which must wrap instead of running off.
  std::string slip =
      "银行卡签购单\r\n商户存根\r\n卡号:6222********1234\r\n金额:RMB 12.34\r\nPAUSE\r\n"
      "银行卡签购单\r\n持卡人存根\r\n"
      "本人确认以上交易,同意将其记入本卡账户 I ACKNOWLEDGE SATISFACTORY RECEIPT OF RELATIVE GOODS/SERVICES\r\n";
  for (int left_mm : {0, 5, 20}) {
    SCOPED_TRACE("left margin " + std::to_string(left_mm));
    int dpi_x = 96, dpi_y = 96;
    auto pages = DrawParts(slip, left_mm, 188, &dpi_x, &dpi_y);
    ASSERT_EQ(pages.size(), 2u);
    int column_left = Px(left_mm + tillora::kSlipTextLeftMm, dpi_x);
    int column_right = column_left + Px(tillora::kSlipTextWidthMm, dpi_x);
    int rows_first = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      const auto& page = pages[i];
      EXPECT_EQ(page.width, Px(tillora::kSlipPaperWidthMm, dpi_x));
      EXPECT_EQ(page.height, Px(188, dpi_y));
      Ink ink = InkOf(page);
      ASSERT_GT(ink.count, 0) << "page " << i << " is blank";
      EXPECT_GE(ink.left, column_left - 1) << "page " << i;
      EXPECT_LE(ink.left, column_left + Px(2, dpi_x)) << "page " << i << ": text does not start at the column";
      EXPECT_LE(ink.right, column_right) << "page " << i << ": text runs past the 75.4 mm column";
      EXPECT_GE(ink.top, Px(tillora::kSlipTopMarginMm, dpi_y) - 1);
      if (i == 0) rows_first = ink.bottom - ink.top;
    }
    // The wrapped long line makes the second part deeper than its three
    // lines would be unwrapped (the first part has four short lines).
    EXPECT_GT(InkOf(pages[1]).bottom - InkOf(pages[1]).top, rows_first);
    // The column is filled: the wrapped line reaches near its right edge.
    EXPECT_GT(InkOf(pages[1]).right, column_right - Px(15, dpi_x));
    if (const char* dir = std::getenv("VEK_SCREENSHOT_DIR"); dir != nullptr && left_mm == 5) {
      for (size_t i = 0; i < pages.size(); ++i) {
        std::string path = std::string(dir) + "\\slip-page" + std::to_string(i + 1) + ".png";
        EXPECT_TRUE(tillora::win::WritePng(path, pages[i].width, pages[i].height, pages[i].pixels.data()));
      }
    }
  }
}

TEST(SlipReportTest, EmptyPartIsAnEmptyPageAndLongTextBreaksIntoPages) {
  int dpi_x = 96, dpi_y = 96;
  // A slip ending with PAUSE prints an empty report after it.
  auto pages = DrawParts("第一联\r\nPAUSE\r\n", 5, 188, &dpi_x, &dpi_y);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_GT(InkOf(pages[0]).count, 0);
  EXPECT_EQ(InkOf(pages[1]).count, 0);

  // A line of 20000 characters without a blank: cut at characters, page
  // after page, never past the column.
  pages = DrawParts(std::string(20000, 'W') + "\r\n", 5, 188, &dpi_x, &dpi_y);
  ASSERT_GE(pages.size(), 2u);
  for (const auto& page : pages) {
    EXPECT_LE(InkOf(page).right, Px(5 + tillora::kSlipTextLeftMm + tillora::kSlipTextWidthMm, dpi_x));
  }

  // 60 lines on a 60 mm page: several pages, none with ink in the bottom
  // margin.
  std::string many;
  for (int i = 0; i < 60; ++i) many += "第" + std::to_string(i) + "行\r\n";
  pages = DrawParts(many, 5, 60, &dpi_x, &dpi_y);
  ASSERT_GE(pages.size(), 3u);
  for (const auto& page : pages) {
    Ink ink = InkOf(page);
    EXPECT_GT(ink.count, 0);
    EXPECT_LE(ink.bottom, Px(60 - tillora::kSlipBottomMarginMm, dpi_y));
  }
}

}  // namespace
