// GBK texts at the window boundary. Every text of the program is GBK; the
// windows take UTF-16, converted with code page 936, so that they show
// right whatever ANSI code page the system runs with.
#ifndef VEK_TILLORA_WIN_GBK_H_
#define VEK_TILLORA_WIN_GBK_H_

#include <string>
#include <string_view>

namespace tillora::win {

std::wstring Wide(std::string_view gbk);
std::string Gbk(std::wstring_view wide);

}  // namespace tillora::win

#endif  // VEK_TILLORA_WIN_GBK_H_
