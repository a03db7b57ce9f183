// What a sale run in a process of its own needs (the fault matrix starts
// it as a testkit::Process, so that it can kill the till in the middle of a
// sale and start the next sale in a new process).
#ifndef VEK_TESTS_FAULTMATRIX_CHILD_H_
#define VEK_TESTS_FAULTMATRIX_CHILD_H_

#include <string>

namespace faultmatrix {

// GBK bytes (the kit's texts) as UTF-8, for the printed matrix.
std::string GbkToUtf8(const std::string& gbk);

// Puts the sale's process under `env` before the kit is loaded ("full": no
// file may grow past `kFullBytes`; "ro:NAME": the file NAME of the current
// folder is read-only). False when this machine cannot do it.
inline constexpr long kFullBytes = 400;
bool ApplySaleEnv(const std::string& env, const std::string& kit);

}  // namespace faultmatrix

#endif  // VEK_TESTS_FAULTMATRIX_CHILD_H_
