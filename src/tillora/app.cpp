#include "tillora/app.h"

#include "tillora/core.h"
#include "tillora/dialog.h"
#include "tillora/menu_view.h"
#include "tillora/slip.h"
#include "tillora/tillface_bank.h"

namespace tillora {

Core::Core(Screen* s, BankLibrary* b, const std::string& dir) : screen(s), bank(b), program_dir(dir) {}

App::App(Screen* screen, BankLibrary* bank, const std::string& program_dir)
    : core_(std::make_unique<Core>(screen, bank, program_dir)) {}
App::~App() = default;

void App::OnCreate() {}
bool App::OnShow() { return true; }
void App::OnDispatchTimer() {}
void App::OnFocusTick(bool) {}
void App::OnHotKey() {}
int App::OnKeyPress(int ch, Control, const std::string&) { return ch; }
int App::OnKeyDown(int vk, Control) { return vk; }
void App::OnMenuButton(int, int) {}
void App::OnPageButton(int, int) {}
void App::OnDestroy() {}
int App::MapKey(int code) const { return code; }
const Settings& App::settings() const { return core_->settings; }
bool App::signed_on() const { return core_->settings.signed_on; }
Core& App::core() { return *core_; }

}  // namespace tillora
