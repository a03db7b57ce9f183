/*
 * Turns a GBK face name into a usable GDI font. ResolveFace checks whether the face exists by
 * enumerating font families. If it does not, it takes the first non-vertical face that enumeration
 * reports with the GB2312 character set, and it caches the answer per name for the life of the
 * process. MakeFontPx builds a GB2312 font of a given pixel height on the resolved face, and
 * MakeFontPt first converts points to pixels through the device's vertical DPI.
 */
#include "tillora/win/fonts.h"

#include <map>

#include "tillora/win/gbk.h"

namespace tillora::win {

namespace {

// Only records that some face matched; returning 0 stops the enumeration after the first report.
int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Returning 1 skips a vertical face and keeps enumerating; the first other face is copied out and
// 0 stops the search.
int CALLBACK FirstChineseFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM out) {
  // Faces starting with '@' are the vertical variants.
  if (font->lfFaceName[0] == L'@') return 1;
  *reinterpret_cast<std::wstring*>(out) = font->lfFaceName;
  return 0;
}

bool HasFace(HDC dc, const std::wstring& face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc, &query, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

std::wstring ResolveFace(const std::string& face) {
  // Fallback answers are cached as well, so a face installed while the program runs is not seen
  // until it restarts.
  static std::map<std::string, std::wstring> cache;
  auto it = cache.find(face);
  if (it != cache.end()) return it->second;
  std::wstring wanted = Wide(face);
  HDC dc = GetDC(nullptr);
  std::wstring result = wanted;
  if (!HasFace(dc, wanted)) {
    LOGFONTW query{};
    query.lfCharSet = GB2312_CHARSET;
    std::wstring fallback;
    EnumFontFamiliesExW(dc, &query, FirstChineseFace, reinterpret_cast<LPARAM>(&fallback), 0);
    // If no GB2312 face is reported either, result keeps the wanted name unchanged.
    if (!fallback.empty()) result = fallback;
  }
  ReleaseDC(nullptr, dc);
  cache[face] = result;
  return result;
}

HFONT MakeFontPx(const std::string& face, int height_px, bool bold) {
  LOGFONTW font{};
  // A negative lfHeight makes GDI match the character height, without internal leading, rather
  // than the cell height.
  font.lfHeight = -height_px;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(font.lfFaceName, ResolveFace(face).c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

HFONT MakeFontPt(HDC dc, const std::string& face, int points, bool bold) {
  HDC screen = dc != nullptr ? nullptr : GetDC(nullptr);
  int dpi = GetDeviceCaps(dc != nullptr ? dc : screen, LOGPIXELSY);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // Example: 12 points on a 96 dpi screen gives MulDiv(12, 96, 72) = 16 pixels.
  return MakeFontPx(face, MulDiv(points, dpi, 72), bold);
}

}  // namespace tillora::win
