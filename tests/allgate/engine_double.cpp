// A stand-in for the engine library, loaded by allgate from its folder
// like the real one. Every call appends the record's transaction code to
// engine-double.log beside the library and answers "00"; a control file
// engine-double.ctl holding "throw" makes every call throw instead.
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "carvex/bankpos.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "records/trans_record.h"

namespace {

std::string Beside(const char* name) {
  return platform::JoinPath(platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&Beside))),
                            name);
}

bool Throws() {
  std::ifstream in(Beside("engine-double.ctl"), std::ios::binary);
  std::string word;
  return (in >> word) && word == "throw";
}

}  // namespace

extern "C" VEK_EXPORT int VEK_CALL vek_bankpos(void*, char* bytes) {
  records::TransRecord* record = reinterpret_cast<records::TransRecord*>(bytes);
  std::ofstream(Beside("engine-double.log"), std::ios::app | std::ios::binary)
      << std::string(record->tratype, 3) << "\n";
  if (Throws()) throw std::runtime_error("engine fault");
  std::memcpy(record->resp_code, "00", 2);
  return 0;
}
