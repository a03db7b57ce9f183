// Writes 32-bit pixels as a PNG file (stored deflate blocks, no
// compression): screenshots and report pages of the tests.
#ifndef VEK_TILLORA_WIN_PNG_H_
#define VEK_TILLORA_WIN_PNG_H_

#include <cstdint>
#include <string>

namespace tillora::win {

// `pixels`: `height` rows of `width` pixels, top row first, each pixel
// 0x00RRGGBB (the layout of a 32-bit top-down DIB). False when the file
// cannot be written.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels);

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_PNG_H_
