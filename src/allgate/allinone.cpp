#include "allgate/allinone.h"

#include <cstring>
#include <string>

#include "allgate/allgate_log.h"
#include "allgate/auto_login_settle.h"
#include "records/bank_records.h"
#include "allgate/engine_dll.h"
#include "allgate/mapping.h"
#include "allgate/settings.h"
#include "records/trans_record.h"
#include "common/log.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace allgate {

namespace {

// The answer to a call that an unexpected fault ended. The engine may have
// run, and the pad or the host may have approved: the till must check the
// last transaction, as for an engine that stopped on a fault of its own.
const char kFaultCode[] = "Y5";
const char kFaultText[] = "请重打上笔交易结果,确定交易是否成功!";

const char kRule[] = "---------------------------------------------------------------------------";

void LogRequest(const records::BankRequest& q) {
  AG_LOG(common::kAlways, "%s", kRule);
  AG_LOG(common::kAlways, "传入参数posid=[%.8s]", q.posid);
  AG_LOG(common::kAlways, "传入参数operid=[%.8s]", q.operid);
  AG_LOG(common::kAlways, "传入参数trans=[%.3s]", q.trans);
  AG_LOG(common::kAlways, "传入参数amount=[%.12s]", q.amount);
  AG_LOG(common::kAlways, "传入参数old_date=[%.8s]", q.old_date);
  AG_LOG(common::kAlways, "传入参数old_reference=[%.12s]", q.old_reference);
  AG_LOG(common::kAlways, "传入参数old_trace=[%.6s]", q.old_trace);
  AG_LOG(common::kAlways, "传入参数lrc=[%.3s]", q.lrc);
  AG_LOG(common::kAlways, "传入参数lumoCode=[%.50s]", q.lumoCode);
  AG_LOG(common::kAlways, "%s", kRule);
}

void LogResponse(const records::BankResponse& r) {
  AG_LOG(common::kAlways, "返回值=[%.172s]", reinterpret_cast<const char*>(&r));
  AG_LOG(common::kAlways, "%s", kRule);
  AG_LOG(common::kAlways, "传出参数resp_code=[%.2s]", r.resp_code);
  AG_LOG(common::kAlways, "传出参数bank_code=[%.4s]", r.bank_code);
  AG_LOG(common::kAlways, "传出参数card_no=[%.20s]", r.card_no);
  AG_LOG(common::kAlways, "传出参数amount=[%.12s]", r.amount);
  AG_LOG(common::kAlways, "传出参数resp_chin=[%.40s]", r.resp_chin);
  AG_LOG(common::kAlways, "传出参数mer_id=[%.15s]", r.mer_id);
  AG_LOG(common::kAlways, "传出参数ter_id=[%.8s]", r.ter_id);
  AG_LOG(common::kAlways, "传出参数batch_no=[%.6s]", r.batch_no);
  AG_LOG(common::kAlways, "传出参数txndate=[%.4s]", r.txndate);
  AG_LOG(common::kAlways, "传出参数txntime=[%.6s]", r.txntime);
  AG_LOG(common::kAlways, "传出参数refdata=[%.12s]", r.refdata);
  AG_LOG(common::kAlways, "传出参数authcode=[%.6s]", r.authcode);
  AG_LOG(common::kAlways, "传出参数lrc=[%.3s]", r.lrc);
  AG_LOG(common::kAlways, "传出参数Y_amount=[%.12s]", r.Y_amount);
  AG_LOG(common::kAlways, "传出参数YH_amount=[%.12s]", r.YH_amount);
  AG_LOG(common::kAlways, "%s", kRule);
}

// Steps after the engine is loaded. Every stop sets the response codes;
// the caller finishes the response.
void RunTransaction(BankPosFn bankpos, const records::BankRequest& request, records::BankResponse* response) {
  if (auto_login_settle(bankpos, "000000000000") != 0) AG_LOG(common::kAlways, "自动签到结算失败");

  if (std::memcmp(request.trans, "xxx", 3) == 0) {
    AG_LOG(common::kError, "交易取消");
    SetStop(response, "ER", "交易取消");
    return;
  }
  const std::string code(request.trans, strnlen(request.trans, sizeof request.trans));
  std::string name;
  if (!GetTransName(code, &name)) {
    AG_LOG(common::kError, "交易代码不存在");
    SetStop(response, "ER", "交易代码不存在");
    return;
  }
  AG_LOG(common::kAlways, "交易代码=[%s],中文名=[%s]", code.c_str(), name.c_str());
  // An amount with other characters than digits would reach the pad and
  // the host as it is: such a request is refused before the engine.
  if (!AmountAcceptable(request.amount)) {
    AG_LOG(common::kError, "交易金额格式错误,amount=[%.12s]", request.amount);
    SetStop(response, "ER", "交易金额格式错误");
    return;
  }

  records::TransRecord record;
  FillTransRecord(request, &record);
  char work[4096] = {};
  std::memcpy(work, &record, sizeof record);
  const int ret = bankpos(nullptr, work);
  AG_LOG(common::kAlways, "vek_bankpos iRet=[%d]", ret);
  std::memcpy(&record, work, sizeof record);
  FillResponse(record, response);
}

// The common end of a call: lrc, no NUL, the caller's bytes, the log.
void Answer(const records::BankRequest* request, records::BankResponse* response, char* response_bytes) {
  FinishResponse(request, response);
  std::memcpy(response_bytes, response, sizeof *response);
  LogResponse(*response);
}

// The engine's part of a call. Whatever it throws ends the call as
// allgate's own failure; the caller still gets a response, the directory
// back and the engine released.
void RunWithEngine(const std::string& dir, const records::BankRequest& request, EngineDll* engine,
                   records::BankResponse* response) {
  try {
    const int loaded = LoadEngineDll(dir, engine);
    if (loaded != 0) {
      AG_LOG(common::kError, "加载dll失败,iRet=[%d]", loaded);
      SetStop(response, "ER", "加载dll失败");
      return;
    }
    RunTransaction(engine->entry, request, response);
  } catch (...) {
    // Half-filled fields would pass for the transaction's result.
    AG_LOG(common::kError, "交易异常终止");
    std::memset(response, ' ', sizeof *response);
    SetStop(response, kFaultCode, kFaultText);
  }
}

// Makes the caller's directory current again however the call ends.
struct RestoreDirectory {
  std::string previous;
  ~RestoreDirectory() { platform::ChangeDirectory(previous); }
};

}  // namespace

void RunAllinOne(const std::string& module_path, const char* request_bytes, char* response_bytes) {
  if (response_bytes == nullptr) return;
  common::LibraryLog().set_config(kLogConfig);
#ifdef VEK_ALLGATE_WARNING
  platform::ShowMessageBox("警告", "KORA3.1.1测试版本,禁止在生产环境使用!!!");
#endif
  records::BankResponse response;
  std::memset(&response, ' ', sizeof response);
  records::BankRequest request;
  const records::BankRequest* request_seen = nullptr;
  if (request_bytes != nullptr) {
    std::memcpy(&request, request_bytes, sizeof request);
    request_seen = &request;
  }

  // Without its own path or its own folder allgate stops at once: from the
  // caller's folder it would read another pos.ini and start another print
  // tool. The directory is left as it is, so the log goes to the caller's
  // current directory.
  const std::string dir = module_path.empty() ? std::string() : platform::DirectoryOf(module_path);
  std::string previous = platform::CurrentDirectory();
  if (previous.empty()) previous = dir;
  if (module_path.empty() || !platform::ChangeDirectory(dir)) {
    if (module_path.empty()) {
      AG_LOG(common::kError, "获取当前dll所在的全路径失败");
      AG_LOG(common::kError, "getDllPath失败");
      SetStop(&response, "ER", "获取dll路径失败");
    } else {
      AG_LOG(common::kError, "设置工作路径失败=[%s]", dir.c_str());
      SetStop(&response, "ER", "设置工作路径失败");
    }
    Answer(request_seen, &response, response_bytes);
    AG_LOG(common::kAlways, "end AllinOne\n\n\n\n\n\n\n\n");
    return;
  }
  RestoreDirectory restore{previous};
  // The path is logged once allgate's folder is current, so that no line
  // of the call lands in the caller's folder.
  AG_LOG(common::kAlways, "当前dll所在的全路径=[%s]", module_path.c_str());
  AG_LOG(common::kAlways, "begin AllinOne");
  ReadLogLevels();
  AG_LOG(common::kAlways, "设置工作路径=[%s]", dir.c_str());

  EngineDll engine;
  if (request_seen == nullptr) {
    AG_LOG(common::kError, "传入参数为空");
    SetStop(&response, "ER", "传入参数为空");
  } else {
    LogRequest(request);
    RunWithEngine(dir, request, &engine, &response);
  }

  Answer(request_seen, &response, response_bytes);
  UnloadEngineDll(&engine);
  AG_LOG(common::kAlways, "end AllinOne\n\n\n\n\n\n\n\n");
}

void AnswerCallRunning(const char* request_bytes, char* response_bytes) {
  if (response_bytes == nullptr) return;
  records::BankResponse response;
  std::memset(&response, ' ', sizeof response);
  SetStop(&response, "ER", "交易正在进行中,请稍候");
  records::BankRequest request;
  if (request_bytes != nullptr) std::memcpy(&request, request_bytes, sizeof request);
  FinishResponse(request_bytes != nullptr ? &request : nullptr, &response);
  std::memcpy(response_bytes, &response, sizeof response);
}

void AnswerFault(const char* request_bytes, char* response_bytes) {
  if (response_bytes == nullptr) return;
  records::BankResponse response;
  std::memset(&response, ' ', sizeof response);
  SetStop(&response, kFaultCode, kFaultText);
  records::BankRequest request;
  if (request_bytes != nullptr) std::memcpy(&request, request_bytes, sizeof request);
  FinishResponse(request_bytes != nullptr ? &request : nullptr, &response);
  std::memcpy(response_bytes, &response, sizeof response);
}

}  // namespace allgate
