/*
 * Parses one script line into a Line. The text is split into ';'-separated items of
 * blank-separated words, and each item is either a directive (998, 994, f998, line) or a step.
 * Directives fill the Line's answer lists, 998 fields or slip lines; steps are appended to its
 * steps in the order written. For frame steps (host, send, ack, nak), key=value modifiers are
 * first pulled out of the words, wherever they stand, into the step's FrameMods. Texts meant for
 * the wire go through ToGbk, which converts valid UTF-8 with iconv and copies anything else
 * unchanged.
 */
#include "script.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>

#include "hex.h"
#include "text.h"

namespace pinpadsim {
namespace {

using simcommon::HexDigit;

constexpr long kMaxMs = 3600000;  // one hour
constexpr long kMaxLines = 999;   // slip lines in one answer
// Caps only the raw "bytes" step; frame bodies are capped instead by kMaxSendPayload less the
// header.
constexpr size_t kMaxBytes = 65536;

// `quoted` marks a word that came from "...": such a word is never taken as an item name, a
// modifier, a number, hex or the "expect" keyword.
struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a line into items (on ';') of words (on blanks); "..." makes one
// word of everything up to the next '"', ';' and blanks included.
bool Tokenize(const std::string& line, std::vector<std::vector<Word>>* items, std::string* error) {
  // Starts with one empty item, so a line without ';' gives a single item; each ';' opens another,
  // and "a;;b" gives an empty middle item that ParseLine skips.
  items->assign(1, {});
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ';') {
      items->emplace_back();
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      // Example: `line "a; b"` gives one item with the words line and a; b (quoted); an empty pair
      // "" gives an empty quoted word.
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        *error = "unterminated quote";
        return false;
      }
      items->back().push_back({line.substr(i + 1, end - i - 1), true});
      i = end + 1;
    } else {
      // A bare word also stops at '"', so abc"d" gives two words: abc, then d quoted.
      size_t start = i;
      while (i < line.size() && line[i] != ';' && line[i] != '"' && !std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
      items->back().push_back({line.substr(start, i - start), false});
    }
  }
  return true;
}

// Plain decimal in [lo, hi], an optional leading '-': no blanks, no overflow.
bool ParseNumber(const std::string& s, long lo, long hi, long* out) {
  return simcommon::ParseNumber(s, lo, hi, out, true);
}

// Hex words joined: "6000 03 0000" -> 60 00 03 00 00.
bool ParseHex(const std::vector<Word>& words, size_t first, size_t end, std::string* out) {
  // Digits are concatenated before decoding, so "6 0" reads like "60"; a single quoted word makes
  // the whole range fail.
  std::string digits;
  for (size_t i = first; i < end; ++i) {
    if (words[i].quoted) return false;
    digits += words[i].text;
  }
  return simcommon::FromHex(digits, out);
}

// Exactly two hex digits: "0A" gives 0*16+10 = 10; "A" and "0x0A" fail.
bool ParseByte(const std::string& s, int* out) {
  if (s.size() != 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) return false;
  *out = HexDigit(s[0]) * 16 + HexDigit(s[1]);
  return true;
}

// The words from `first` on as one text: joined by one blank, then GBK.
bool JoinText(const std::vector<Word>& words, size_t first, std::string* out) {
  // Quoting is lost and blanks between words collapse to one; with `first` past the end the text
  // is empty, which ToGbk passes through.
  std::string joined;
  for (size_t i = first; i < words.size(); ++i) {
    if (i > first) joined.push_back(' ');
    joined += words[i].text;
  }
  return ToGbk(joined, out);
}

// Only these seven keys make a modifier: any other a=b word stays ordinary, for example part of an
// ack text.
bool IsModifier(const Word& w) {
  if (w.quoted) return false;
  size_t eq = w.text.find('=');
  if (eq == std::string::npos) return false;
  std::string key = w.text.substr(0, eq);
  return key == "path" || key == "type" || key == "id" || key == "etx" || key == "lrc" || key == "len" || key == "pad";
}

// Called only on words IsModifier accepted, so '=' is always present. A repeated key overwrites
// the earlier value, but both words are kept in `text` for the log.
bool ParseModifier(const std::string& word, FrameMods* mods, std::string* error) {
  size_t eq = word.find('=');
  std::string key = word.substr(0, eq), value = word.substr(eq + 1);
  bool ok = true;
  long n = 0;
  if (key == "path") {
    ok = ParseByte(value, &mods->path);
  } else if (key == "type") {
    ok = ParseByte(value, &mods->type);
  } else if (key == "id") {
    // The id is any six bytes; it is not checked as hex.
    ok = value.size() == 6;
    mods->id = value;
  } else if (key == "etx") {
    ok = ParseByte(value, &mods->faults.etx);
  } else if (key == "lrc") {
    // "bad" only sets bad_lrc; two hex digits set an explicit LRC byte instead.
    if (value == "bad")
      mods->faults.bad_lrc = true;
    else
      ok = ParseByte(value, &mods->faults.lrc);
  } else if (key == "len") {
    ok = ParseNumber(value, 0, 65535, &n);
    mods->faults.length = n;
  } else if (key == "pad") {
    // pad= must lie between the header size and the largest payload; SendFrame pads only payloads
    // shorter than this.
    ok = ParseNumber(value, static_cast<long>(kHeaderSize), static_cast<long>(kMaxSendPayload), &n);
    mods->pad_to = n;
  }
  if (!ok) {
    *error = "bad modifier \"" + word + "\" (path=HH type=HH id=XXXXXX etx=HH lrc=HH|bad len=N pad=N)";
    return false;
  }
  if (!mods->text.empty()) mods->text.push_back(' ');
  mods->text += word;
  return true;
}

// "full" (998 only), "silent", "nak[:CODE]", N (998: fields) or N[/SENT]
// (994: lines), "nocount" or "count:TEXT" (994 only), each optionally
// followed by "+hangup[:MS]".
bool ParseAnswers(const std::string& list, bool is998, std::vector<Answer>* answers) {
  // Items are comma-separated. Example for 998: "2,nak:05+hangup:500" gives a count of 2, then a
  // NAK with code 05 that closes the port for 500 ms afterwards.
  answers->clear();
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Answer a;
    size_t plus = item.find('+');
    if (plus != std::string::npos) {
      std::string hang = item.substr(plus + 1);
      item.resize(plus);
      // A bare "+hangup" uses the 3000 ms default; any other text after '+' fails the whole list.
      a.hangup_ms = kDefaultHangupMs;
      if (hang.rfind("hangup:", 0) == 0) {
        if (!ParseNumber(hang.substr(7), 0, kMaxMs, &a.hangup_ms)) return false;
      } else if (hang != "hangup") {
        return false;
      }
    }
    if (item == "silent") {
      a.kind = Answer::kSilent;
    } else if (item == "nak" || item.rfind("nak:", 0) == 0) {
      a.kind = Answer::kNak;
      // "nak" alone keeps the default code "96"; "nak:" leaves an empty code and fails.
      if (item.size() > 3) a.code = item.substr(4);
      if (a.code.empty()) return false;
    } else if (!is998 && item == "nocount") {
      a.no_count = true;
    } else if (!is998 && item.rfind("count:", 0) == 0) {
      a.count_text = item.substr(6);
      if (a.count_text.empty()) return false;
    } else if (is998) {
      // "full" leaves has_count false, so no count limits the answer.
      if (item != "full") {
        if (!ParseNumber(item, 1, k998Fields, &a.count)) return false;
        a.has_count = true;
      }
    } else {
      size_t slash = item.find('/');
      // Without '/', the whole item is the count; "3/1" gives count 3 and sent 1. Counts down to
      // -99 are accepted.
      if (!ParseNumber(item.substr(0, slash), -99, kMaxLines, &a.count)) return false;
      a.has_count = true;
      if (slash != std::string::npos && !ParseNumber(item.substr(slash + 1), 0, kMaxLines, &a.sent)) return false;
    }
    answers->push_back(a);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// `source` is rebuilt before modifiers are removed, with quotes restored, so the log shows the
// step as written, with single blanks.
bool ParseItem(const std::vector<Word>& all, Line* line, std::string* error) {
  const std::string& name = all[0].text;
  auto bad = [&](const char* usage) {
    *error = "\"" + name + "\" wants: " + usage;
    return false;
  };
  if (all[0].quoted) {
    *error = "an item starts with its name, not a quoted text";
    return false;
  }
  std::string source;
  for (size_t i = 0; i < all.size(); ++i) {
    if (i) source.push_back(' ');
    source += all[i].quoted ? "\"" + all[i].text + "\"" : all[i].text;
  }

  // Directives: how the completion instructions are answered.
  size_t args = all.size() - 1;
  if (name == "998" || name == "994") {
    bool is998 = name == "998";
    // ParseAnswers clears the list first, so a second 998 or 994 item on the same line replaces
    // the first.
    if (args != 1 || all[1].quoted || !ParseAnswers(all[1].text, is998, is998 ? &line->answers998 : &line->answers994))
      return is998 ? bad("998 full|N|nak[:CODE]|silent[+hangup[:MS]],...")
                   : bad("994 N[/SENT]|nocount|count:TEXT|nak[:CODE]|silent[+hangup[:MS]],...");
    return true;
  }
  if (name == "f998") {
    long n = 0;
    std::string value;
    if (args < 1 || all[1].quoted || !ParseNumber(all[1].text, 1, k998Fields, &n))
      return bad("f998 N [TEXT] (N 1..57)");
    if (!JoinText(all, 2, &value)) return bad("f998 N [TEXT] (TEXT without a GBK form)");
    // A repeated f998 for the same N overwrites the earlier value; TEXT may be empty.
    line->fields998[static_cast<int>(n)] = value;
    return true;
  }
  if (name == "line") {
    std::string value;
    if (!JoinText(all, 1, &value)) return bad("line [TEXT] (TEXT without a GBK form)");
    // Checked before the push, so a line keeps at most 999 slip lines.
    if (static_cast<long>(line->slip_lines.size()) >= kMaxLines) return bad("line TEXT (at most 999 lines)");
    line->slip_lines.push_back(value);
    return true;
  }

  Step step;
  step.source = source;
  // Only these four names lose their modifiers; for any other item a word such as path=01 stays an
  // argument, so "wait path=01" fails.
  bool frame = name == "host" || name == "send" || name == "ack" || name == "nak";
  std::vector<Word> w;
  for (const Word& word : all) {
    if (frame && IsModifier(word)) {
      if (!ParseModifier(word.text, &step.mods, error)) return false;
    } else {
      w.push_back(word);
    }
  }
  // The argument count is recomputed once modifiers are gone.
  args = w.size() - 1;
  // Room left for the body once SendFrame puts the header (path, type, id) in front of it.
  const size_t max_body = kMaxSendPayload - kHeaderSize;
  if (name == "host") {
    step.op = Op::kHost;
    size_t expect = 1;
    while (expect < w.size() && !(w[expect].text == "expect" && !w[expect].quoted)) ++expect;
    if (expect == 1 || !ParseHex(w, 1, expect, &step.body) || step.body.size() > max_body)
      return bad("host HEX... [expect HEX...] [MODIFIERS]");
    if (expect < w.size()) {
      step.check = true;
      if (!ParseHex(w, expect + 1, w.size(), &step.expect)) return bad("host HEX... [expect HEX...] [MODIFIERS]");
    }
  } else if (name == "send") {
    step.op = Op::kSend;
    if (!ParseHex(w, 1, w.size(), &step.body) || step.body.size() > max_body) return bad("send [HEX...] [MODIFIERS]");
  } else if (name == "ack" || name == "nak") {
    step.op = name == "ack" ? Op::kAck : Op::kNak;
    // The first remaining word is the code and the rest is the text, both converted to GBK.
    if (args < 1 || !ToGbk(w[1].text, &step.code) || !JoinText(w, 2, &step.text))
      return bad(name == "ack" ? "ack CODE [TEXT] [MODIFIERS]" : "nak CODE [TEXT] [MODIFIERS]");
  } else if (name == "wait") {
    step.op = Op::kWait;
    if (args != 1 || w[1].quoted || !ParseNumber(w[1].text, 0, kMaxMs, &step.ms)) return bad("wait MS");
  } else if (name == "bytes") {
    step.op = Op::kBytes;
    if (args == 0 || !ParseHex(w, 1, w.size(), &step.body) || step.body.size() > kMaxBytes) return bad("bytes HEX...");
  } else if (name == "hangup") {
    step.op = Op::kHangup;
    step.ms = kDefaultHangupMs;
    // Without MS, the 3000 ms default set above stays.
    if (args > 1 || (args == 1 && (w[1].quoted || !ParseNumber(w[1].text, 0, kMaxMs, &step.ms))))
      return bad("hangup [MS]");
  } else {
    *error = "unknown item \"" + name + "\"";
    return false;
  }
  line->steps.push_back(std::move(step));
  return true;
}

// Lead bytes 0xc0, 0xc1 and 0xf5 and above are rejected outright. A sequence cut short fails the
// length test: "\xe4\xb8" at the end has 2 bytes left for 2 more plus the lead.
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t more;
    unsigned long cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      more = 1, cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2, cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values above U+10FFFF.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

// Text that is all ASCII, or that is not valid UTF-8, is copied as it is; only valid multi-byte
// UTF-8 goes through iconv.
bool ToGbk(const std::string& text, std::string* out) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || !ValidUtf8(text)) {
    *out = text;
    return true;
  }
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // GBK uses at most two bytes per character and UTF-8 uses at least as many for each of them, so
  // this buffer is more than enough.
  std::string result(text.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* dst = result.data();
  size_t out_left = result.size();
  size_t r = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  // A character without a GBK form makes iconv stop with -1, and the conversion as a whole is
  // refused.
  if (r == static_cast<size_t>(-1) || in_left != 0) return false;
  result.resize(result.size() - out_left);
  *out = std::move(result);
  return true;
}

// The Line is reset first; on failure, items parsed before the bad one stay in it. Only the stored
// text is trimmed, since tokenizing skips blanks anyway.
bool ParseLine(const std::string& text, Line* line, std::string* error) {
  *line = Line();
  line->text = simcommon::Trim(text, " \t\r\n");
  std::vector<std::vector<Word>> items;
  if (!Tokenize(text, &items, error)) return false;
  bool any = false;
  for (const auto& item : items) {
    if (item.empty()) continue;
    any = true;
    if (!ParseItem(item, line, error)) return false;
  }
  // A line of nothing but blanks and ';' ends up here.
  if (!any) {
    *error = "empty line";
    return false;
  }
  return true;
}

}  // namespace pinpadsim
