// The pool of spare host addresses: "addr:port|addr:port|...".
#ifndef VEK_HOSTLINK_SPARE_POOL_H_
#define VEK_HOSTLINK_SPARE_POOL_H_

#include <string>

namespace hostlink {

struct SpareEntry {
  std::string entry;    // the text between the bars
  std::string address;  // before the first ':'
  std::string port;     // between the first and the second ':'
};

// Number of entries: the number of ':' in the whole pool.
int SpareCount(const std::string& pool);

// Entry n, counted from 1; a missing entry or part is empty. Each text is
// at most 255 characters.
SpareEntry SpareEntryAt(const std::string& pool, int n);

}  // namespace hostlink

#endif  // VEK_HOSTLINK_SPARE_POOL_H_
