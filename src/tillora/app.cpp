/*
 * Forwards each window event to a Core it owns, which holds all the program's state. The one rule
 * App adds is that the close hot key is ignored while Core is busy.
 */
#include "tillora/app.h"

#include "tillora/core.h"

namespace tillora {

App::App(Screen* screen, BankLibrary* bank, const std::string& program_dir)
    : core_(std::make_unique<Core>(screen, bank, program_dir)) {}
App::~App() = default;

void App::OnCreate() { core_->Create(); }
bool App::OnShow() { return core_->Show(); }
void App::OnDispatchTimer() { core_->DispatchRequest(); }
void App::OnFocusTick(bool active) { core_->FocusTick(active); }
void App::OnHotKey() {
  // busy is set only around the bank library calls, so a hot key during one cannot apply the close
  // rule mid-transaction.
  if (!core_->busy) core_->ApplyCloseRule(CloseEvent::kHotKey);
}
int App::OnKeyPress(int ch, Control focused, const std::string& text) { return core_->KeyPress(ch, focused, text); }
int App::OnKeyDown(int vk, Control focused) { return core_->KeyDown(vk, focused); }
void App::OnMenuButton(int page, int place) { core_->MenuButton(page, place); }
void App::OnPageButton(int page, int which) { core_->PageButton(page, which); }
void App::OnDestroy() { core_->Destroy(); }
int App::MapKey(int code) const { return core_->MapKey(code); }
const Settings& App::settings() const { return core_->settings; }
bool App::signed_on() const { return core_->signed_on; }
Core& App::core() { return *core_; }

}  // namespace tillora
