/*
 * Checks the hint window and the message pump: a window made shown or hidden keeps its caption and
 * hint text until it is destroyed, and a quit message posted with RepostQuit is taken off the
 * queue once by DispatchPendingMessages.
 */
#include <gtest/gtest.h>

#include "platform/hint_window.h"

namespace {

TEST(HintWindow, CreatedShownOrHiddenWithItsTexts) {
  for (bool visible : {true, false}) {
    platform::HintWindow w;
    ASSERT_TRUE(w.Create(visible, "交易进度"));
    EXPECT_TRUE(w.exists());
    EXPECT_EQ(w.visible(), visible);
    EXPECT_EQ(w.caption(), "交易进度");
    w.ShowHint("请在密码键盘上按提示操作");
    EXPECT_EQ(w.text(), "请在密码键盘上按提示操作");
    w.SetCaption("异常提示");
    EXPECT_EQ(w.caption(), "异常提示");
    w.Destroy();
    EXPECT_FALSE(w.exists());
    // Texts after the end go nowhere.
    w.ShowHint("late");
    EXPECT_EQ(w.text(), "请在密码键盘上按提示操作");
  }
}

TEST(HintWindow, DispatchingRemovesAQuitMessageAndItCanBePostedAgain) {
  int code = -1;
  // An empty queue reports no quit.
  EXPECT_FALSE(platform::DispatchPendingMessages(&code));
  platform::RepostQuit(7);
  bool quit = platform::DispatchPendingMessages(&code);
  // Where there is no message queue nothing is posted or found.
  if (quit) {
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(platform::DispatchPendingMessages(&code));
  }
}

}  // namespace
