// Fonts by face name with a fallback: a face the system lacks (宋体 and
// 仿宋_GB2312 are missing on many systems) is replaced by one that has the
// GB2312 character set, so Chinese texts stay readable.
#ifndef VEK_TILLORA_WIN_FONTS_H_
#define VEK_TILLORA_WIN_FONTS_H_

#include <windows.h>

#include <string>

namespace tillora::win {

// The face to use for `face` (GBK): `face` itself when the system has it,
// else the first face with GB2312 characters, else `face`.
std::wstring ResolveFace(const std::string& face);

// A font of `height` device units (the cell height, as a VCL font's pixel
// size), bold or normal. The caller deletes it.
HFONT MakeFontPx(const std::string& face, int height_px, bool bold);

// A font of `points` on the device `dc` (the screen when null).
HFONT MakeFontPt(HDC dc, const std::string& face, int points, bool bold);

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_FONTS_H_
