// tillora without windows: runs the cashier desk program's core with a
// headless screen, mostly in file-interface mode, with the dialogs'
// answers and the cashier's actions given as options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/files.h"
#include "tillora/app.h"
#include "tillora/core.h"
#include "tillora/headless/headless_screen.h"
#include "tillora/tillface_bank.h"

namespace {

// Printed by --help. The exit codes it lists are the ones main returns: 0, 1 after a failed show,
// and 2 from Fail.
const char kHelp[] =
    "Usage: tillora [options]\n"
    "Runs the cashier desk program without windows. The program folder (its own\n"
    "folder unless --dir is given) holds pos.ini, TransConfig.ini, transtype.ini,\n"
    "allgate.ini, vekconfig.ini, key.Ini and the request and response files, as for\n"
    "the windowed program; the bank library tillface lies beside this program.\n"
    "\n"
    "The program starts (create and show sequences), and in file-interface mode\n"
    "(giRunMode=2) reads the request file and runs the matching menu entry. Then the\n"
    "actions given with --do run in order; a program that is still open afterwards\n"
    "is closed as by its close button (the destroy sequence writes the cancel\n"
    "response when no response file exists).\n"
    "\n"
    "Options:\n"
    "  --dir DIR          program folder\n"
    "  --answer TEXT      answer for the next dialog (repeat for several dialogs):\n"
    "                     pieces separated by ',' are typed into the focused field,\n"
    "                     each followed by Enter; a piece ESC presses Esc. Amount\n"
    "                     fields take digits that shift in from the right: 1234 is\n"
    "                     12.34. A dialog left open is left with Esc. Examples:\n"
    "                       void:    --answer 1234,000123   (amount, voucher)\n"
    "                       refund:  --answer 1234,123456789012,1230\n"
    "                                (with a preset amount: --answer 123456789012,1230)\n"
    "                       amount:  --answer 500\n"
    "  --do ACTION        an action of the cashier, in order:\n"
    "                       key:TEXT    type TEXT into the number entry and Enter\n"
    "                       click:P.N   click button N (1-10) of page P (1-3)\n"
    "                       signon      operator and password fields, Enter in both\n"
    "                       esc         Esc in the main window\n"
    "                       hotkey      the close hot key\n"
    "                       focus-loss  a focus watch tick while another program is active\n"
    "                       restore     a second start: restore a hidden window\n"
    "  --screen-width N   screen width that sizes the menu (default 1024)\n"
    "  --quiet            print nothing but errors\n"
    "  --help             this text\n"
    "\n"
    "Output: status lines, message boxes, dialogs and printed slip parts, one per\n"
    "line, then \"signed on: 0|1\" and \"closed\" or \"hidden\". Exit code 0, or 1 when\n"
    "the show sequence ended the program, 2 for bad options.\n";

// Prints to stderr and returns 2, the bad-options exit code, so main can return its result
// directly.
int Fail(const char* what, const char* arg) {
  std::fprintf(stderr, "tillora: %s%s\nTry --help.\n", what, arg);
  return 2;
}

// The cashier's action `act`; false (after the complaint) for one that is
// not known.
bool RunAction(const std::string& act, tillora::App& app, tillora::HeadlessScreen& screen,
               const std::function<bool()>& show) {
  // Emulates the number entry box: a nonzero result of OnKeyPress is the character appended to the
  // entry, and 0 drops the key. Enter follows the last character.
  if (act.rfind("key:", 0) == 0) {
    for (char c : act.substr(4)) {
      int k = app.OnKeyPress(static_cast<unsigned char>(c), tillora::Control::kNumberEntry, screen.number_entry);
      if (k != 0) screen.number_entry += static_cast<char>(k);
    }
    app.OnKeyPress(13, tillora::Control::kNumberEntry, screen.number_entry);
  } else if (act.rfind("click:", 0) == 0) {
    int page = 0, place = 0;
    // Fail returns 2, so `== 0` makes this false: the complaint is printed and main exits with 2.
    if (std::sscanf(act.c_str() + 6, "%d.%d", &page, &place) != 2) return Fail("bad action ", act.c_str()) == 0;
    // Places 11 and 12 are the page buttons, indexed 0 and 1, and lower places are menu buttons;
    // both are shifted to 0-based. Example: click:2.11 gives OnPageButton(1, 0), and click:1.3
    // gives OnMenuButton(0, 2).
    if (place >= 11) {
      app.OnPageButton(page - 1, place - 11);
    } else {
      app.OnMenuButton(page - 1, place - 1);
    }
  } else if (act == "signon") {
    // Sign-on types operator "001" with an empty password, pressing Enter in each field.
    app.OnKeyPress(13, tillora::Control::kOperator, "001");
    app.OnKeyPress(13, tillora::Control::kPassword, "");
  } else if (act == "esc") {
    app.OnKeyPress(27, tillora::Control::kNumberEntry, screen.number_entry);
  } else if (act == "hotkey") {
    app.OnHotKey();
  } else if (act == "focus-loss") {
    app.OnFocusTick(false);
  } else if (act == "restore") {
    // Only a hidden window is restored; otherwise restore does nothing. Show runs again, as at a
    // second start.
    if (screen.hidden) {
      screen.hidden = false;
      show();
    }
  } else {
    return Fail("unknown action ", act.c_str()) == 0;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The default program folder is the folder of the module that holds Fail, which is this program.
  std::string dir = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&Fail)));
  std::vector<std::string> actions;
  tillora::HeadlessScreen screen;
  screen.echo = stdout;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Checked before any argv[++i], so a value-taking option as the last argument never reads past
    // argc.
    bool has_value = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--quiet") {
      screen.echo = nullptr;
    } else if ((a == "--dir" || a == "--answer" || a == "--do" || a == "--screen-width") && !has_value) {
      return Fail("missing value of ", argv[i]);
    } else if (a == "--dir") {
      dir = argv[++i];
    } else if (a == "--answer") {
      screen.answers.push_back(argv[++i]);
    } else if (a == "--do") {
      actions.push_back(argv[++i]);
    } else if (a == "--screen-width") {
      // atoi gives 0 for text that does not begin with a number.
      screen.screen_width = std::atoi(argv[++i]);
    } else {
      return Fail("unknown option ", argv[i]);
    }
  }
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();

  std::string previous = platform::CurrentDirectory();
  // The core runs with the program folder as its current directory; the earlier directory is
  // restored before the normal returns below.
  platform::ChangeDirectory(dir);
  tillora::TillfaceBank bank;
  tillora::App app(&screen, &bank, dir);
  app.OnCreate();
  // There is no event loop, so a dispatch timer started during show is run at once. The same
  // lambda serves the restore action.
  std::function<bool()> show = [&]() {
    if (!app.OnShow()) return false;
    if (screen.dispatch_pending) app.OnDispatchTimer();
    return true;
  };
  // A show that fails still gets the destroy sequence, and then the program exits with 1.
  if (!show()) {
    app.OnDestroy();
    platform::ChangeDirectory(previous);
    return 1;
  }
  for (const std::string& act : actions) {
    // Once the core has asked to close, no further action runs.
    if (screen.close_requested) break;
    if (!RunAction(act, app, screen, show)) return 2;
  }
  // A window that was hidden but also asked to close reports as closed. The value is taken before
  // OnDestroy runs.
  bool hidden = screen.hidden && !screen.close_requested;
  app.OnDestroy();
  if (screen.echo != nullptr) {
    std::printf("signed on: %d\n%s\n", app.signed_on() ? 1 : 0, hidden ? "hidden" : "closed");
  }
  platform::ChangeDirectory(previous);
  return 0;
}
