/*
 * Records every Screen output in public fields that the headless driver and the tests read back,
 * and prints one line per event to `echo` when it is set. RunDialog is the only input path. It
 * takes the front queued answer and feeds its comma-separated pieces as keystrokes until the
 * dialog closes, then cancels a dialog still left open.
 */
#include "tillora/headless/headless_screen.h"

#include "tillora/dialog.h"

namespace tillora {

void HeadlessScreen::AddStatus(const std::string& line) {
  status.push_back(line);
  if (echo != nullptr) std::fprintf(echo, "status: %s\n", line.c_str());
}

void HeadlessScreen::MessageBox(const std::string& cap, const std::string& text) {
  message_boxes.push_back(cap + ": " + text);
  if (echo != nullptr) std::fprintf(echo, "message: %s: %s\n", cap.c_str(), text.c_str());
}

void HeadlessScreen::PrintSlip(const SlipReport& report) {
  printed.push_back(report);
  if (echo == nullptr) return;
  // The part number is the count of slips printed so far, including this one, so the first slip
  // echoes as part 1.
  std::fprintf(echo, "slip part %zu:\n", printed.size());
  for (const std::string& l : report.lines) std::fprintf(echo, "  | %s\n", l.c_str());
}

void HeadlessScreen::RunDialog(Dialog& dialog) {
  dialogs.push_back(dialog.caption());
  std::string answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  size_t pos = 0;
  // An empty answer (or none queued) types nothing. Setting `pos` past the end ends the loop after
  // the last piece: "12,ESC" sends '1', '2', Enter, then Esc.
  while (!dialog.closed() && pos <= answer.size() && !answer.empty()) {
    size_t comma = answer.find(',', pos);
    std::string piece = answer.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // A trailing comma leaves `pos` equal to the size, so one more empty piece runs and presses a
    // lone Enter.
    pos = comma == std::string::npos ? answer.size() + 1 : comma + 1;
    if (piece == "ESC") {
      dialog.KeyPress(27);
      continue;
    }
    for (char c : piece) dialog.KeyPress(static_cast<unsigned char>(c));
    dialog.KeyPress(13);
  }
  if (!dialog.closed()) dialog.Cancel();
  if (echo != nullptr) {
    std::fprintf(echo, "dialog: %s %s\n", dialog.caption().c_str(), dialog.completed() ? "completed" : "cancelled");
  }
}

std::string HeadlessScreen::StatusText() const {
  std::string out;
  for (const std::string& l : status) out += l + "\n";
  return out;
}

}  // namespace tillora
