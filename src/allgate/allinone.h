// One AllinOne call: the warning, allgate's folder as the current
// directory, the log settings, the engine loaded for the call, the
// automatic settlement and sign-on, the transaction and the response.
#ifndef VEK_ALLGATE_ALLINONE_H_
#define VEK_ALLGATE_ALLINONE_H_

#include <string>

namespace allgate {

// `module_path`: the full path of the allgate library ("" when it could
// not be found). `request` and `response` as AllinOne takes them.
void RunAllinOne(const std::string& module_path, const char* request, char* response);

}  // namespace allgate

#endif  // VEK_ALLGATE_ALLINONE_H_
