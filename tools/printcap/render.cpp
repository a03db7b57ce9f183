/*
 * Turns the raw bytes sent to a receipt printer into readable lines and hands each finished line
 * to the emit callback. Feed passes every byte to Byte. Byte does one of three things: it collects
 * an ESC/FS/GS command until its length from ParamCount is reached, it names a control byte, or it
 * passes a printable byte to TextByte. TextByte gathers quoted text and joins GBK lead and trail
 * bytes through Gbk. Tokens build up in line_ until EndLine emits them, and an LF is held in
 * after_lf_ so a NUL right after it joins the same line. Event and Finish flush whatever is
 * pending first.
 */
#include "render.h"

#include <cstdio>

namespace printcap {

namespace {

constexpr unsigned char kNul = 0x00, kLf = 0x0a, kCr = 0x0d, kEsc = 0x1b, kFs = 0x1c, kGs = 0x1d;

// Two lowercase hex digits; buf holds them plus the terminator, so 0x1b gives "1b".
std::string Hex2(unsigned char c) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", c);
  return buf;
}

// TextByte uses these ranges to decide whether a byte must wait for a second one before it can be
// shown.
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xfe; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xfe && c != 0x7f; }

// Bits of a print mode byte by name; "normal" when none is set.
std::string Flags(unsigned char n, std::initializer_list<std::pair<unsigned char, const char*>> names) {
  std::string out;
  unsigned char rest = n;
  for (const auto& [bit, name] : names) {
    if ((n & bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += name;
    // Known bits are removed from rest so that any bit not in names still shows. With the ESC !
    // names, n=0x18 gives "bold, double height" and n=0x42 gives "bits 42".
    rest = static_cast<unsigned char>(rest & ~bit);
  }
  if (rest != 0) out += (out.empty() ? "bits " : ", bits ") + Hex2(rest);
  return out.empty() ? "normal" : out;
}

// Only bit 0 counts, so both 1 and '1' (0x31) read as on, and 0 and '0' as off.
std::string OnOff(unsigned char n) { return (n & 1) != 0 ? "on" : "off"; }

std::string Number(unsigned n) { return std::to_string(n); }

// Parameter bytes after the prefix and code byte; -1 for an unknown code.
int ParamCount(unsigned char prefix, unsigned char code) {
  if (prefix == kEsc) {
    switch (code) {
      case '@':
      case '2':
      case 'i':
      case 'm': return 0;
      case '!':
      case 'E':
      case '-':
      case 'a':
      case 'd':
      case 'J':
      case '3':
      case 'G':
      case 'M':
      case 't':
      case 'R':
      case '{':
      case 'V':
      case ' ':
      case 'c': return 1;
      case 'p': return 3;
      default: return -1;
    }
  }
  if (prefix == kFs) {
    switch (code) {
      case '&':
      case '.': return 0;
      case '!':
      case '-':
      case 'W': return 1;
      case 'S': return 2;
      default: return -1;
    }
  }
  // Any prefix other than ESC and FS is read as GS here.
  switch (code) {
    case 'V':
    case '!':
    case 'B':
    case 'H':
    case 'h':
    case 'w': return 1;
    case 'L':
    case 'W': return 2;
    default: return -1;
  }
}

std::string Describe(const std::string& cmd) {
  const unsigned char prefix = static_cast<unsigned char>(cmd[0]);
  const unsigned char code = static_cast<unsigned char>(cmd[1]);
  // Missing parameter bytes read as 0, so a short command still gets a description without reading
  // past the string.
  const unsigned char n = cmd.size() > 2 ? static_cast<unsigned char>(cmd[2]) : 0;
  const unsigned char n2 = cmd.size() > 3 ? static_cast<unsigned char>(cmd[3]) : 0;
  if (prefix == kEsc) {
    switch (code) {
      case '@': return "initialise";
      case '2': return "default line spacing";
      case 'i':
      case 'm': return "partial cut";
      case '!':
        return "print mode: " + Flags(n, {{0x01, "font B"},
                                          {0x08, "bold"},
                                          {0x10, "double height"},
                                          {0x20, "double width"},
                                          {0x80, "underline"}});
      case 'E': return "bold " + OnOff(n);
      // n % 48 maps both 0..2 and '0'..'2' to the same number; '1' (0x31 = 49) gives 1.
      case '-': return "underline " + Number(n % 48);
      case 'a': {
        static const char* const kAlign[] = {"align left", "align centre", "align right"};
        // A remainder of 3 or more shows as "align ?".
        return n % 48 < 3 ? kAlign[n % 48] : "align ?";
      }
      case 'd': return "feed " + Number(n) + " lines";
      case 'J': return "feed " + Number(n) + " dots";
      case '3': return "line spacing " + Number(n) + " dots";
      case 'G': return "double strike " + OnOff(n);
      case 'M': return "font " + Number(n % 48);
      case 't': return "code table " + Number(n);
      case 'R': return "character set " + Number(n);
      case '{': return "upside down " + OnOff(n);
      case 'V': return "rotation " + OnOff(n);
      case ' ': return "character spacing " + Number(n);
      case 'c': return "panel keys";
      case 'p': return "drawer pulse";
      default: break;
    }
  } else if (prefix == kFs) {
    switch (code) {
      case '&': return "Chinese characters on";
      case '.': return "Chinese characters off";
      case '!':
        return "Chinese print mode: " +
               Flags(n, {{0x04, "double width"}, {0x08, "double height"}, {0x80, "underline"}});
      case '-': return "Chinese underline " + Number(n % 48);
      case 'W': return "Chinese quadruple size " + OnOff(n);
      case 'S': return "Chinese spacing " + Number(n) + " " + Number(n2);
      default: break;
    }
  } else {
    switch (code) {
      case 'V': return "cut";
      case '!': return "character size " + Hex2(n);
      case 'B': return "reverse " + OnOff(n);
      case 'H': return "HRI position " + Number(n);
      case 'h': return "bar code height " + Number(n);
      case 'w': return "bar code width " + Number(n);
      // Two-byte value, low byte first: n=0x20 and n2=0x01 give 32 + 256 = 288.
      case 'L': return "left margin " + Number(n + 256u * n2);
      case 'W': return "print width " + Number(n + 256u * n2);
      default: break;
    }
  }
  return "unknown";
}

// "ESC ! 10": prefix, code (as a character when printable) and parameters
// in hex.
std::string Mnemonic(const std::string& cmd) {
  const unsigned char prefix = static_cast<unsigned char>(cmd[0]);
  std::string out = prefix == kEsc ? "ESC" : prefix == kFs ? "FS" : "GS";
  for (size_t i = 1; i < cmd.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(cmd[i]);
    out += ' ';
    // Only the code byte is shown as a character. A space code shows as SP so it stays visible,
    // other code bytes get a 0x prefix, and parameters are bare hex, so bytes 1b 20 05 give "ESC
    // SP 05".
    if (i == 1 && c > 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (i == 1 && c == 0x20) {
      out += "SP";
    } else {
      out += i == 1 ? "0x" + Hex2(c) : Hex2(c);
    }
  }
  return out;
}

std::string ControlName(unsigned char c) {
  switch (c) {
    case kNul: return "NUL";
    case kLf: return "LF";
    case kCr: return "CR";
    case 0x09: return "HT";
    case 0x0c: return "FF";
    case 0x10: return "DLE";
    case 0x18: return "CAN";
    default: return "0x" + Hex2(c);
  }
}

}  // namespace

// iconv_open returns (iconv_t)-1 on failure. The destructor and Gbk both test for that value, and
// Gbk then shows every pair as escapes.
Renderer::Renderer(std::function<void(const std::string&)> emit)
    : emit_(std::move(emit)), gbk_(iconv_open("UTF-8", "GBK")) {}

Renderer::~Renderer() {
  if (gbk_ != reinterpret_cast<iconv_t>(-1)) iconv_close(gbk_);
}

void Renderer::Feed(std::string_view bytes) {
  for (char ch : bytes) Byte(static_cast<unsigned char>(ch));
}

void Renderer::Byte(unsigned char c) {
  // The byte after an LF settles the held line. A NUL joins it as its last token; anything else
  // closes the line and is then handled normally.
  if (after_lf_) {
    after_lf_ = false;
    if (c == kNul) {
      AddToken("NUL");
      EndLine();
      return;
    }
    EndLine();
  }
  // While a command is open, every byte joins it, even one that would otherwise be a prefix or a
  // control byte.
  if (!command_.empty()) {
    command_.push_back(static_cast<char>(c));
    if (command_.size() == 2) {
      // The code byte fixes the length. An unknown code (-1) counts as having no parameters, so
      // that command ends at once.
      int params = ParamCount(static_cast<unsigned char>(command_[0]), c);
      command_len_ = 2 + static_cast<size_t>(params < 0 ? 0 : params);
    } else if (command_.size() == 3 && static_cast<unsigned char>(command_[0]) == kGs && command_[1] == 'V' &&
               (c == 65 || c == 66)) {
      command_len_ = 4;  // cut with a feed: one byte more
    }
    // The command is written out as soon as its last byte arrives, not on the next byte.
    if (command_.size() >= command_len_) Command();
    return;
  }
  // A prefix closes open text and the current line, so every command stands on a line of its own.
  if (c == kEsc || c == kFs || c == kGs) {
    EndText();
    EndLine();
    command_.assign(1, static_cast<char>(c));
    command_len_ = 2;
    return;
  }
  // A control byte closes quoted text and is named on the current line. LF holds the line, NUL
  // ends it at once, and others such as CR leave it open.
  if (c < 0x20 || c == 0x7f) {
    EndText();
    AddToken(ControlName(c));
    if (c == kLf) {
      after_lf_ = true;
    } else if (c == kNul) {
      EndLine();
    }
    return;
  }
  TextByte(c);
}

void Renderer::TextByte(unsigned char c) {
  if (!in_text_) {
    in_text_ = true;
    text_.clear();
  }
  // A waiting lead byte is joined with a valid trail. Otherwise the lead is shown as \xNN and c is
  // handled afresh, so c may itself start a new pair.
  if (lead_ >= 0) {
    const unsigned char lead = static_cast<unsigned char>(lead_);
    lead_ = -1;
    if (IsTrail(c)) {
      text_ += Gbk(lead, c);
      return;
    }
    text_ += "\\x" + Hex2(lead);
  }
  // 0x80 and 0xff cannot start a pair and are escaped. A quote or backslash gets a backslash so
  // that the quoted text reads unambiguously.
  if (IsLead(c)) {
    lead_ = c;
  } else if (c >= 0x80) {
    text_ += "\\x" + Hex2(c);
  } else if (c == '"' || c == '\\') {
    text_ += '\\';
    text_ += static_cast<char>(c);
  } else {
    text_ += static_cast<char>(c);
  }
}

std::string Renderer::Gbk(unsigned char lead, unsigned char trail) {
  std::string bad = "\\x" + Hex2(lead) + "\\x" + Hex2(trail);
  if (gbk_ == reinterpret_cast<iconv_t>(-1)) return bad;
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  char* inp = in;
  size_t inleft = sizeof in;
  char* outp = out;
  size_t outleft = sizeof out;
  // Resetting the conversion state keeps each pair independent of earlier calls.
  iconv(gbk_, nullptr, nullptr, nullptr, nullptr);
  // A failed conversion, or input left unconverted, yields the pair as two escapes.
  if (iconv(gbk_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0) return bad;
  return std::string(out, sizeof out - outleft);
}

void Renderer::Command() {
  // Both helpers read command_, so the line is built before command_ is cleared.
  std::string line = Mnemonic(command_) + " (" + Describe(command_) + ")";
  command_.clear();
  command_len_ = 0;
  emit_(line);
}

void Renderer::EndText() {
  if (!in_text_) return;
  // A lead byte still waiting when the text ends is shown as \xNN inside the quotes.
  if (lead_ >= 0) text_ += "\\x" + Hex2(static_cast<unsigned char>(lead_));
  lead_ = -1;
  in_text_ = false;
  AddToken("\"" + text_ + "\"");
  text_.clear();
}

void Renderer::AddToken(const std::string& token) {
  if (!line_.empty()) line_ += ' ';
  line_ += token;
}

void Renderer::EndLine() {
  EndText();
  // An empty line is not emitted, so calling EndLine twice in a row emits only once.
  if (line_.empty()) return;
  emit_(line_);
  line_.clear();
}

void Renderer::FlushComplete() {
  if (!after_lf_) return;
  after_lf_ = false;
  EndLine();
}

void Renderer::Event(const std::string& text) {
  // Finishing first keeps the order: pending text, a half command and a held line come out before
  // the event.
  Finish();
  emit_(text);
}

void Renderer::Finish() {
  // Clearing after_lf_ drops only the wait for a NUL; EndLine below still emits the held line.
  after_lf_ = false;
  if (!command_.empty()) {
    // A command cut off by an event or the end: shown as far as it came.
    emit_(Mnemonic(command_) + " (incomplete)");
    command_.clear();
    command_len_ = 0;
  }
  EndLine();
}

}  // namespace printcap
