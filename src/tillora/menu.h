// The transaction menu: entries from TransConfig.ini (merged in run mode 2
// by allgate.ini), pages of ten, sizes by screen width, enabling by the
// sign-on state, the run mode and the request type.
#ifndef VEK_TILLORA_MENU_H_
#define VEK_TILLORA_MENU_H_

#include <string>
#include <string_view>
#include <vector>

#include "tillora/menu_view.h"

namespace tillora {

// Names of transactions from transtype.ini [TRANSTYPE], with defaults.
struct TransNames {
  std::string sale = "消费";         // 000
  std::string void_ = "消费撤销";    // 001
  std::string refund = "退货";       // 002
  std::string balance = "余额查询";  // 003
  std::string sign_on = "终端签到";  // 005
  std::string sign_off = "签退";     // 008
};
TransNames ReadTransNames(const std::string& transtype_ini);

enum class ClickOp { kNone, kBanktrans, kBankall };

// Divisor (times 100) of the screen width for the longest name's length
// in bytes, and the font size, by the sizing table. Widths the table does
// not list use the column of the nearest listed width below them.
struct MenuSize {
  int divisor_x100;
  int font_size;
};
MenuSize MenuSizing(int longest_name_bytes, int screen_width);
// Round half to even of a / b (a >= 0, b > 0).
int RoundHalfEven(long long a, long long b);

class Menu {
 public:
  // initButtons: entries from the section names of `transconfig`, merged
  // with the SALE, VOID and REFOUND sections of `allgate_ini` in run mode
  // 2. Nothing is built for other run modes. The visible page is kept.
  void Build(const std::string& transconfig, const std::string& allgate_ini, int run_mode, int screen_width,
             const TransNames& names);
  // Build on the files' bytes (a missing file: no bytes).
  void BuildFromBytes(std::string_view transconfig, std::string_view allgate_ini, int run_mode, int screen_width,
                      const TransNames& names);
  // lockMenu.
  void Lock();
  // refreshMenu.
  void Refresh(bool signed_on, int run_mode, int run_mode2, bool can_refund, char request_type,
               const TransNames& names);
  void ShowPage(int page) { view_.visible_page = page; }

  const MenuView& view() const { return view_; }
  // Entry names after merging (all of them; buttons exist for 30 at most).
  const std::vector<std::string>& names() const { return names_; }
  int entries() const;  // buttons that carry an entry
  ClickOp op(int index) const { return ops_[index]; }
  const MenuCell& cell(int index) const { return view_.buttons[index / kPlacesPerPage][index % kPlacesPerPage]; }
  int longest_name() const { return longest_; }

 private:
  // The steps of BuildFromBytes: the page's size from the screen, the
  // paging buttons (places 11 and 12 of the grid), the merged bank entries
  // of run mode 2 (how many were put first), the entries' places and the
  // disabled places after them.
  void SizeView(int screen_width);
  void PlacePageButtons(int c, int r);
  int MergeBankEntries(std::string_view allgate_ini);
  void PlaceEntries(int run_mode, int merged_count, const TransNames& t, int c, int r);
  void PlaceFillers(int c, int r);
  MenuCell& cell_mut(int index) { return view_.buttons[index / kPlacesPerPage][index % kPlacesPerPage]; }

  MenuView view_;
  std::vector<std::string> names_;
  ClickOp ops_[kMaxEntries] = {};
  int longest_ = 0;
};

// An integer key (TransType, DialogType) of a section of TransConfig.ini's
// bytes: `text` receives its trimmed value (`fallback` when missing); true
// when that is all digits within 32 bits, with `value` set.
bool TransConfigInt(std::string_view transconfig, const char* section, const char* key, const char* fallback,
                    int* value, std::string* text);

// Which kinds of transaction a name stands for.
bool IsSaleName(const std::string& n, const TransNames& t);
bool IsVoidName(const std::string& n, const TransNames& t);
bool IsRefundName(const std::string& n, const TransNames& t);

}  // namespace tillora

#endif  // VEK_TILLORA_MENU_H_
