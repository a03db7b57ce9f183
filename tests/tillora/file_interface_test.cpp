// The request and response files of the till interface.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/files.h"
#include "testutil.h"
#include "tillora/file_interface.h"

namespace tillora {
namespace {

using testutil::ReadFile;
using testutil::WriteFile;

// The request is 52 bytes: a 30-byte head, the type letter at offset 30, a 12-digit amount at 31
// to 42, six more bytes, and three bytes at 49 to 51 that show up again at offset 64 of a
// response.
const char kRequest[] = "POS000000000001OPER00000000001C000000001234XXXXXX777";

// Every case, even a missing file, must end with the flag set and no file left on disk. A case
// that cannot be read must leave kNoRequestPattern in the buffer, so a caller always gets 52 bytes
// back.
TEST(FileInterfaceTest, ReadRequest) {
  testutil::ScopedTempDir dir;
  std::string path = dir.File("request.txt");
  const struct {
    const char* name;
    bool exists;
    std::string bytes;
    bool read;
    std::string buffer;
  } cases[] = {
      {"missing", false, "", false, kNoRequestPattern},
      {"empty", true, "", false, kNoRequestPattern},
      {"short", true, std::string(kRequest, 51), false, kNoRequestPattern},
      {"whole", true, kRequest, true, kRequest},
      {"longer", true, std::string(kRequest) + "rest of the file", true, kRequest},
      {"dashes", true, "POS000000000001OPER00000000001C-00000001234XXXXXX777", true,
       "POS000000000001OPER00000000001C000000001234XXXXXX777"},
      {"dash outside the amount", true, "POS-00000000001OPER00000000001C000000001234-----X777", true,
       "POS-00000000001OPER00000000001C000000001234-----X777"},
      {"NULs", true, std::string(52, '\0'), true, std::string(52, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with exists false see no file only because the case before them was deleted by
    // ReadRequest, or because they come first.
    if (c.exists) WriteFile(path, c.bytes);
    std::string buffer;
    // The flag starts false, so the check after the call proves ReadRequest set it, even when
    // there was no file.
    bool deleted = false;
    // The "short" case has 51 bytes, one less than kRequest, and is refused. Bytes after the 52nd
    // ("longer") are dropped. A '-' at offset 31, in the amount, comes back as '0', while dashes
    // at offset 3 and offsets 43 to 47 stay as they are.
    EXPECT_EQ(ReadRequest(path, &buffer, &deleted), c.read);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(platform::FileExists(path));
  }
}

// Kind 1 gives the request file, 2 the response file, and any other kind, such as 7, also gives
// the request file.
TEST(FileInterfaceTest, Paths) {
  testutil::ScopedTempDir dir;
  EXPECT_EQ(InterfacePath(dir.path(), 1), platform::JoinPath(dir.path(), "request.txt"));
  EXPECT_EQ(InterfacePath(dir.path(), 2), platform::JoinPath(dir.path(), "response.txt"));
  EXPECT_EQ(InterfacePath(dir.path(), 7), platform::JoinPath(dir.path(), "request.txt"));
  // Keys under [FILEPATH] replace the default names. A backslash becomes the platform separator,
  // blanks around the value are dropped (" out.txt " gives "out.txt"), and the result stays under
  // the given folder.
  WriteFile(dir.File("vekconfig.ini"), "[FILEPATH]\r\nREQUEST=in\\req.txt\r\nRESPONSE= out.txt \r\n");
  std::string sep(1, platform::PathSeparator());
  EXPECT_EQ(InterfacePath(dir.path(), 1), platform::JoinPath(dir.path(), "in" + sep + "req.txt"));
  EXPECT_EQ(InterfacePath(dir.path(), 2), platform::JoinPath(dir.path(), "out.txt"));
}

// The result has fixed columns: code 0-1, amount 2-13, card 14-32 padded to 19, 19 blanks at
// 33-51, bank 52-55, 8 blanks at 56-63, request tail 64-66, merchant 67-81, terminal 82-89, batch
// 90-95, trace 96-101, reference 102-113, date 114-117, time 118-123, for 124 bytes in all.
TEST(FileInterfaceTest, ResponseBytesOfBothKinds) {
  records::TransBlock b;
  std::memset(&b, 0, sizeof b);
  std::strcpy(b.resp_code, "00");
  std::strcpy(b.amount, "000000001234");
  std::strcpy(b.card_no, "622202******1234");
  std::strcpy(b.bank_code, "0102");
  std::strcpy(b.mer_id, "898000000000001");
  std::strcpy(b.ter_id, "12345678");
  std::strcpy(b.batch_no, "000001");
  std::strcpy(b.trace_no, "000042");
  std::strcpy(b.reference, "123456789012");
  std::strcpy(b.date, "1212");
  std::strcpy(b.time, "163000");
  std::strcpy(b.resp_text, "交易成功");  // not in the file
  std::string result = ResponseBytes(kResultResponse, b, kRequest, false);
  EXPECT_EQ(result,
            "00"
            "000000001234"
            "622202******1234   " +
                std::string(19, ' ') + "0102" + std::string(8, ' ') +
                "777"
                "898000000000001"
                "12345678"
                "000001"
                "000042"
                "123456789012"
                "1212"
                "163000");
  ASSERT_EQ(result.size(), 124u);

  // A cancel response ignores the block: "ER", twelve zeros, 50 blanks, the request's last three
  // bytes at offset 64, then 57 blanks.
  EXPECT_EQ(ResponseBytes(kCancelResponse, b, kRequest, false),
            "ER000000000000" + std::string(50, ' ') + "777" + std::string(57, ' '));
  // With kNoRequestPattern and the last argument true, the three bytes at offset 64 read "000".
  EXPECT_EQ(ResponseBytes(kCancelResponse, b, kNoRequestPattern, true),
            "ER000000000000" + std::string(50, ' ') + "000" + std::string(57, ' '));

  // Full slots without their NUL stop at the field width; NULs inside a
  // tail become blanks.
  std::memset(&b, 'x', sizeof b);
  // Every slot is filled with 'x' and has no NUL. The request is 49 'r' bytes followed by NUL,
  // 'a', NUL.
  std::string full = ResponseBytes(kResultResponse, b, std::string(49, 'r') + std::string("\0a\0", 3), false);
  // Offsets 0 to 13 hold the code and the amount cut to 2 and 12 bytes.
  EXPECT_EQ(full.substr(0, 14), "xxxxxxxxxxxxxx");
  // The fixed gap at 33 to 51 stays blank whatever the block holds.
  EXPECT_EQ(full.substr(33, 19), std::string(19, ' '));
  EXPECT_EQ(full.substr(64, 3), " a ");
  EXPECT_EQ(full.size(), 124u);
}

// WriteResponse does not create missing folders: it returns false instead.
TEST(FileInterfaceTest, WriteResponse) {
  testutil::ScopedTempDir dir;
  std::string bytes(124, 'R');
  EXPECT_TRUE(WriteResponse(dir.File("response.txt"), bytes));
  EXPECT_EQ(ReadFile(dir.File("response.txt")), bytes);
  EXPECT_FALSE(WriteResponse(dir.File("no/such/folder/response.txt"), bytes));
}

}  // namespace
}  // namespace tillora
