// The transaction menu as a screen draws it: three pages of ten buttons
// and two page buttons each, with sizes in pixels.
#ifndef VEK_TILLORA_MENU_VIEW_H_
#define VEK_TILLORA_MENU_VIEW_H_

#include <string>

namespace tillora {

inline constexpr int kPages = 3;
inline constexpr int kPlacesPerPage = 10;
inline constexpr int kMaxEntries = kPages * kPlacesPerPage;

struct MenuCell {
  bool exists = false;  // a button is there (entry or filler)
  bool filler = false;  // "n 保留": no entry, never enabled
  bool enabled = false;
  std::string caption;                           // "3 消费"
  std::string entry;                             // entry name (the button's hint); empty for fillers
  int left = 0, top = 0, width = 0, height = 0;  // within the page panel
};

struct MenuView {
  int page_width = 0, page_height = 0;      // each page panel
  int window_width = 0, window_height = 0;  // the main window
  int font_size = 14;                       // of every menu and page button (宋体 bold)
  int visible_page = 0;                     // 0 pnlMain, 1 pnlMoreOne, 2 pnlMoreTwo
  MenuCell buttons[kPages][kPlacesPerPage];
  // [page][0] is the "11" button (next/previous), [page][1] the "12" one.
  MenuCell page_buttons[kPages][2];
};

}  // namespace tillora

#endif  // VEK_TILLORA_MENU_VIEW_H_
