/*
 * Encodes a 32-bit pixel buffer as an uncompressed PNG file. Each row becomes a filter byte
 * followed by RGB bytes. The bytes are wrapped in a zlib stream of stored blocks ending with an
 * Adler-32 sum. That stream goes into an IDAT chunk between IHDR and IEND, each chunk carrying a
 * CRC-32. The whole file is built in memory and written with one fwrite.
 */
#include "tillora/win/png.h"

#include <cstdio>
#include <string>

namespace tillora::win {

namespace {

uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
  // The CRC-32 table used by PNG chunks is built on the first call and kept for later calls.
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  // The value is inverted before and after, so the `crc` argument can carry on a sum from an
  // earlier call.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  // The CRC covers the chunk type and the data, but not the length field written in front of them.
  Put32(out, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return false;
  // Filter byte 0 and RGB for each row.
  std::string raw;
  // Each row takes width*3 + 1 bytes, so a 2 by 2 image needs 14 bytes.
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      raw.push_back(static_cast<char>(row[x] >> 16));
      raw.push_back(static_cast<char>(row[x] >> 8));
      raw.push_back(static_cast<char>(row[x]));
    }
  }
  // zlib stream of stored blocks of at most 65535 bytes.
  std::string z("\x78\x01", 2);
  size_t pos = 0;
  do {
    // Blocks hold at most 65535 bytes. For example, 70000 raw bytes give a block of 65535 bytes
    // and a final block of 4465 bytes. raw is never empty here, since width and height are both
    // positive.
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    bool last = pos + n == raw.size();
    z.push_back(last ? '\x01' : '\x00');
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    // The block length follows as its ones' complement, both little-endian as the stored-block
    // format requires.
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, appended big-endian after the last block.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", std::string());

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace tillora::win
