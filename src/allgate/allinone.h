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

// The answer to a call that comes while another one runs in the process
// (from another thread, or from the caller's window procedure, which the
// engine dispatches mid-call): "ER", a text saying that a transaction is
// in progress, and the request's lrc. Nothing else is touched: no
// directory, no engine, not even the log, whose settings are the running
// call's.
void AnswerCallRunning(const char* request, char* response);

// The answer to a call that a fault (an exception) ended before it could
// answer itself: "Y5" and the text asking to check the last transaction
// (the engine may have run), and the request's lrc.
void AnswerFault(const char* request, char* response);

}  // namespace allgate

#endif  // VEK_ALLGATE_ALLINONE_H_
