/*
 * Builds the cashier menu from the section names of TransConfig.ini. The entries are laid out on
 * pages of a four-by-three grid, sized from the screen width and the longest name. In run mode 2,
 * each allgate.ini section with two or more keys removes its listed entries and adds one merged
 * entry at the front. BuildFromBytes resets the view, then sizes it, places the page buttons,
 * merges, places the entries and places the fillers, in that order, because each step uses the
 * cell size or merged count of earlier ones. Lock disables every button; Refresh enables entries
 * by sign-on state, run mode and request type.
 */
#include "tillora/menu.h"

#include <algorithm>
#include <cstdint>

#include "tillora/amount.h"
#include "tillora/file_bytes.h"
#include "tillora/ini_edit.h"

namespace tillora {

TransNames ReadTransNames(const std::string& ini) {
  TransNames t;
  // These fallbacks name each transaction when its key is missing from the file.
  t.sale = ReadIniString(ini, "TRANSTYPE", "000", "消费");
  t.void_ = ReadIniString(ini, "TRANSTYPE", "001", "消费撤销");
  t.refund = ReadIniString(ini, "TRANSTYPE", "002", "退货");
  t.balance = ReadIniString(ini, "TRANSTYPE", "003", "余额查询");
  t.sign_on = ReadIniString(ini, "TRANSTYPE", "005", "终端签到");
  t.sign_off = ReadIniString(ini, "TRANSTYPE", "008", "签退");
  return t;
}

bool TransConfigInt(std::string_view transconfig, const char* section, const char* key, const char* fallback,
                    int* value, std::string* text) {
  *text = IniString(transconfig, section, key, fallback);
  int64_t v;
  // Values above INT32_MAX are rejected so that the cast below keeps the value. `text` holds the
  // text read even when false is returned.
  if (!DigitsValue(*text, &v) || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool IsSaleName(const std::string& n, const TransNames& t) { return n == "消费" || n == t.sale; }
bool IsVoidName(const std::string& n, const TransNames& t) { return n == "撤销" || n == t.void_; }
bool IsRefundName(const std::string& n, const TransNames& t) { return n == "退货" || n == t.refund; }

// Divides a / b and rounds half to even, for non-negative a and positive b. Examples: 5/2 gives 2,
// 7/2 gives 4, and 102400/220 (quotient 465, remainder 100) gives 465.
int RoundHalfEven(long long a, long long b) {
  long long q = a / b, r = a % b;
  if (2 * r > b || (2 * r == b && (q & 1))) ++q;
  return static_cast<int>(q);
}

MenuSize MenuSizing(int l, int s) {
  // Columns: S <= 800, 1024, 1152, 1280/1360/1366, 1400/1440, 1600/1680,
  // 1920 and above.
  static const int kTable[8][7] = {
      {200, 220, 250, 285, 300, 340, 390},  // L 2, 4, 6
      {170, 190, 220, 255, 270, 310, 360},  // 8
      {140, 160, 190, 220, 230, 265, 310},  // 10
      {120, 150, 170, 195, 210, 235, 270},  // 12
      {110, 145, 150, 175, 185, 215, 245},  // 14
      {100, 120, 135, 165, 175, 200, 230},  // 16
      {100, 115, 130, 145, 160, 185, 220},  // 18
      {100, 100, 110, 125, 140, 160, 190},  // 20 and every other length
  };
  int row;
  switch (l) {
    case 2:
    case 4:
    case 6: row = 0; break;
    case 8: row = 1; break;
    case 10: row = 2; break;
    case 12: row = 3; break;
    case 14: row = 4; break;
    case 16: row = 5; break;
    case 18: row = 6; break;
    default: row = 7; break;
  }
  // A width between listed ones takes the column of the nearest listed
  // width below it: the menu then stays the size it has on that screen.
  int col;
  if (s < 1024)
    col = 0;
  else if (s < 1152)
    col = 1;
  else if (s < 1280)
    col = 2;
  else if (s < 1400)
    col = 3;
  else if (s < 1600)
    col = 4;
  else if (s < 1920)
    col = 5;
  else
    col = 6;
  // Font 12 is used only on the narrowest screens (column 0) in rows 6 and 7; row 7 also takes
  // every length not listed, odd lengths included.
  return {kTable[row][col], col == 0 && row >= 6 ? 12 : 14};
}

// Names beyond kMaxEntries stay in names_ but are never placed.
int Menu::entries() const { return static_cast<int>(std::min<size_t>(names_.size(), kMaxEntries)); }

void Menu::Build(const std::string& transconfig, const std::string& allgate_ini, int run_mode, int screen_width,
                 const TransNames& t) {
  // Each file as far as it is read whole (only in the run modes that use
  // it).
  std::string config, allgate;
  if (run_mode == 1 || run_mode == 2) ReadFileBytes(transconfig, &config);
  if (run_mode == 2) ReadFileBytes(allgate_ini, &allgate);
  BuildFromBytes(config, allgate, run_mode, screen_width, t);
}

void Menu::BuildFromBytes(std::string_view transconfig, std::string_view allgate_ini, int run_mode, int screen_width,
                          const TransNames& t) {
  // A rebuild keeps the page on show and resets everything else.
  int visible = view_.visible_page;
  view_ = MenuView();
  view_.visible_page = visible;
  names_.clear();
  std::fill(std::begin(ops_), std::end(ops_), ClickOp::kNone);
  // Other run modes end with an empty menu, without even page buttons.
  if (run_mode != 1 && run_mode != 2) return;

  names_ = IniSections(transconfig);
  longest_ = 0;
  for (const std::string& n : names_)
    longest_ = std::max(longest_, static_cast<int>(std::min<size_t>(n.size(), 1 << 20)));

  SizeView(screen_width);
  // c and r are the cell width and height. Example: a 1024 screen with longest 10 uses divisor
  // 160, giving w = 640, h = 213, c = 160 and r = 71.
  const int c = view_.page_width / 4, r = view_.page_height / 3;
  PlacePageButtons(c, r);
  // Merged entries sit at the front of names_; the count tells PlaceEntries which entries are
  // merged.
  const int merged_count = run_mode == 2 ? MergeBankEntries(allgate_ini) : 0;
  PlaceEntries(run_mode, merged_count, t, c, r);
  PlaceFillers(c, r);
  // With 11 to 20 names there is no third page, so the second button of page 2 takes the caption
  // of page 1's closing button.
  if (names_.size() >= 11 && names_.size() <= 20) view_.page_buttons[1][1].caption = "12 关闭";
}

namespace {

// Place `k` of a page's grid of four columns and three rows of `c` by `r`.
void PlaceCell(MenuCell& b, int k, int c, int r) {
  b.left = (k % 4) * c;
  b.top = (k / 4) * r;
  b.width = c + 1;
  b.height = r + 1;
}

}  // namespace

void Menu::SizeView(int screen_width) {
  MenuSize size = MenuSizing(longest_, screen_width);
  int w = RoundHalfEven(static_cast<long long>(std::max(screen_width, 0)) * 100, size.divisor_x100);
  int h = w / 3;
  view_.page_width = w;
  view_.page_height = h;
  view_.window_width = w;
  // Example: with h = 213, the window height is 391.
  view_.window_height = h + 178;
  view_.font_size = size.font_size;
}

void Menu::PlacePageButtons(int c, int r) {
  static const char* const kPageCaptions[kPages][2] = {
      {"11 下一页", "12 关闭"}, {"11 上一页", "12 下一页"}, {"11 上一页", "12 关闭"}};
  for (int p = 0; p < kPages; ++p) {
    for (int k = 0; k < 2; ++k) {
      MenuCell& b = view_.page_buttons[p][k];
      b.exists = true;
      b.caption = kPageCaptions[p][k];
      // Grid places 10 and 11 are the last two cells of the third row.
      PlaceCell(b, 10 + k, c, r);  // places 11 and 12
      b.enabled = false;
    }
  }
  view_.page_buttons[0][1].enabled = true;  // btnMainClose
  view_.page_buttons[2][1].enabled = true;  // btnMoreTwoClose
}

int Menu::MergeBankEntries(std::string_view allgate_ini) {
  static const char* const kSections[3] = {"SALE", "VOID", "REFOUND"};
  static const char* const kMerged[3] = {"消费", "撤销", "退货"};
  int inserted = 0;
  for (int s = 0; s < 3; ++s) {
    std::vector<std::string> keys = IniSectionKeys(allgate_ini, kSections[s]);
    // A section with fewer than two keys merges nothing and is not counted.
    if (keys.size() < 2) continue;
    for (const std::string& k : keys) {
      auto it = std::find(names_.begin(), names_.end(), k);
      if (it != names_.end()) names_.erase(it);
    }
    // A later section may name an entry merged before it: that entry is
    // gone, and the next one goes no further than the list's end.
    const size_t at = std::min(static_cast<size_t>(inserted), names_.size());
    // Merged entries keep section order at the front. Example: if SALE and REFOUND merge but VOID
    // does not, they land at 0 and 1, and 2 is returned.
    names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(at), kMerged[s]);
    ++inserted;
  }
  return inserted;
}

void Menu::PlaceEntries(int run_mode, int merged_count, const TransNames& t, int c, int r) {
  int n = entries();
  for (int i = 0; i < n; ++i) {
    int k = i % kPlacesPerPage;
    MenuCell& b = cell_mut(i);
    b.exists = true;
    b.entry = names_[i];
    b.caption = std::to_string(k + 1) + " " + names_[i];
    PlaceCell(b, k, c, r);
    b.enabled = true;
    // Page = i / kPlacesPerPage. An entry on page 2 enables page 1's first button and both buttons
    // of page 2; an entry on page 3 enables both buttons of page 2 and the first of page 3.
    if (i / kPlacesPerPage == 1) {
      view_.page_buttons[0][0].enabled = view_.page_buttons[1][0].enabled = view_.page_buttons[1][1].enabled = true;
    } else if (i / kPlacesPerPage == 2) {
      view_.page_buttons[1][0].enabled = view_.page_buttons[1][1].enabled = view_.page_buttons[2][0].enabled = true;
    }
    // In run mode 2, merged entries and entries with the configured sale, void or refund name take
    // kBankall; every other entry takes kBanktrans.
    bool bankall =
        run_mode == 2 && (i < merged_count || names_[i] == t.sale || names_[i] == t.void_ || names_[i] == t.refund);
    ops_[i] = bankall ? ClickOp::kBankall : ClickOp::kBanktrans;
  }
}

// The rest of the last page holds disabled "保留" places (a whole page when
// there is no entry).
void Menu::PlaceFillers(int c, int r) {
  int n = entries();
  // A full last page needs no fillers. With no entries, `i == n` lets the loop below fill one
  // whole page.
  if (n % kPlacesPerPage == 0 && n != 0) return;
  for (int i = n; i % kPlacesPerPage != 0 || i == n; ++i) {
    int k = i % kPlacesPerPage;
    MenuCell& b = cell_mut(i);
    b.exists = true;
    b.filler = true;
    b.enabled = false;
    b.caption = std::to_string(k + 1) + " 保留";
    PlaceCell(b, k, c, r);
  }
}

void Menu::Lock() {
  for (auto& page : view_.buttons) {
    for (MenuCell& b : page) b.enabled = false;
  }
  for (auto& page : view_.page_buttons) {
    for (MenuCell& b : page) b.enabled = false;
  }
}

void Menu::Refresh(bool signed_on, int run_mode, int run_mode2, bool can_refund, char type, const TransNames& t) {
  int n = entries();
  for (int i = 0; i < n; ++i) {
    const std::string& name = names_[i];
    bool sale = IsSaleName(name, t), void_ = IsVoidName(name, t), refund = IsRefundName(name, t);
    bool on;
    // While signed off, only the sign-on entry is enabled.
    if (!signed_on) {
      on = name == t.sign_on;
    } else if (run_mode == 1) {
      on = true;
    } else {
      // The request type picks which of sale, void and refund stays on: 'C' keeps sale, 'D' keeps
      // void, 'R' keeps refund, and any other type keeps none. All other entries stay on.
      switch (type) {
        case 'C': on = !void_ && !refund; break;
        case 'D': on = !sale && !refund; break;
        case 'R': on = !sale && !void_; break;
        default: on = !sale && !void_ && !refund; break;
      }
    }
    // With run_mode2 1, void is always on and refund follows can_refund, overriding the choice
    // above.
    if (signed_on && run_mode2 == 1) {
      if (void_) on = true;
      if (refund) on = can_refund;
    }
    cell_mut(i).enabled = on;
  }
  // Up to 10 names: only page 1's close button is enabled here, and other page buttons keep their
  // state. Beyond 10, every page button is enabled.
  if (names_.size() <= 10) {
    view_.page_buttons[0][1].enabled = true;
  } else {
    for (auto& page : view_.page_buttons) {
      for (MenuCell& b : page) b.enabled = true;
    }
  }
}

}  // namespace tillora
