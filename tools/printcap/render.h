// The readable form of what a receipt printer receives: one output line per
// printed line, ESC/POS command or event.
//
//   "商户名称: 测试商户" CR LF NUL      text (GBK shown as UTF-8) and its ends
//   ESC ! 10 (print mode: double height)
//   -- silence 5.0 s --
//
// Text stands in double quotes ('"' and '\' escaped, bytes that are no GBK
// character as \xNN). Outside the quotes control bytes are named (CR, LF,
// NUL, HT, FF, ...; others as 0xNN). A line ends after LF (taking a NUL that
// follows at once), after NUL, and around every command and event.
#ifndef VEK_TOOLS_PRINTCAP_RENDER_H_
#define VEK_TOOLS_PRINTCAP_RENDER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <iconv.h>

namespace printcap {

class Renderer {
 public:
  // `emit` receives every finished line, without its newline.
  explicit Renderer(std::function<void(const std::string&)> emit);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void Feed(std::string_view bytes);
  // Hands over a line that is complete but held back to see whether a NUL
  // follows its LF (call when the printer has gone quiet).
  void FlushComplete();
  // An event line ("-- silence 5.0 s --"): whatever is pending ends first.
  void Event(const std::string& text);
  // The end of the stream: pending text, a half character and a half
  // command are shown as they are.
  void Finish();

 private:
  void Byte(unsigned char c);
  void Command();
  void EndText();
  void AddToken(const std::string& token);
  void EndLine();
  void TextByte(unsigned char c);
  std::string Gbk(unsigned char lead, unsigned char trail);

  std::function<void(const std::string&)> emit_;
  iconv_t gbk_;
  std::string line_;  // tokens of the line being built
  std::string text_;  // open quoted text, without quotes
  bool in_text_ = false;
  int lead_ = -1;           // a GBK lead byte waiting for its trail
  bool after_lf_ = false;   // line complete, waiting to see a NUL
  std::string command_;     // an ESC/FS/GS command being collected
  size_t command_len_ = 0;  // its full length once known, else 0
};

}  // namespace printcap

#endif  // VEK_TOOLS_PRINTCAP_RENDER_H_
