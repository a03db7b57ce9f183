// The settlement and sign-on that allgate runs by itself before a
// transaction when the dates in pos.ini say they are due.
#ifndef VEK_ALLGATE_AUTO_LOGIN_SETTLE_H_
#define VEK_ALLGATE_AUTO_LOGIN_SETTLE_H_

#include "carvex/bankpos.h"

namespace allgate {

// With `autologin` on: a settlement ("006") when SettleDate is not today,
// then a sign-on ("005") when LoginDate is not today or the engine asked
// for one (gbIssignon 2 or missing); dates are written after them. Runs
// the engine through `bankpos`; `amount` is 12 characters. 0 nothing due or
// done, -1 "006" unknown, -2 "005" unknown, -3 the sign-on was refused.
int auto_login_settle(BankPosFn bankpos, const char* amount);

}  // namespace allgate

#endif  // VEK_ALLGATE_AUTO_LOGIN_SETTLE_H_
