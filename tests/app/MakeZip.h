#pragma once
// Archives built entry by entry with libzip, names exactly as given, for the race-archive tests.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::optional<std::string> data;  // none: a directory entry
};

// Data stored uncompressed, so a test can find and damage it.
inline void makeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  for (const ZipEntry& entry : entries) {
    if (!entry.data) {
      ASSERT_GE(zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_RAW), 0) << entry.name;
      continue;
    }
    zip_source_t* source = zip_source_buffer(zip, entry.data->data(), entry.data->size(), 0);
    const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << entry.name << " " << zip_strerror(zip);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// A header field of one entry, set alike in its local and its central header (libzip's
// consistency check compares the two), so a test can make an archive declare what it does
// not hold. The entry is found by its exact name.
enum class ZipField { Method, UncompressedSize };

inline void setZipField(std::string& bytes, const std::string& entryName, ZipField field, std::uint32_t value) {
  struct Header {
    std::string signature;
    std::size_t method, uncompressedSize, nameLength, name;
  };
  const Header headers[] = {{std::string("PK\x03\x04", 4), 8, 22, 26, 30},
                            {std::string("PK\x01\x02", 4), 10, 24, 28, 46}};
  auto little = [&](std::size_t at, std::size_t count) {
    std::uint32_t v = 0;
    for (std::size_t i = count; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  for (const Header& header : headers) {
    bool found = false;
    for (std::size_t at = bytes.find(header.signature); at != std::string::npos;
         at = bytes.find(header.signature, at + 1)) {
      if (at + header.name > bytes.size()) break;
      const std::size_t length = little(at + header.nameLength, 2);
      if (bytes.compare(at + header.name, length, entryName) != 0 || length != entryName.size()) continue;
      const std::size_t offset = at + (field == ZipField::Method ? header.method : header.uncompressedSize);
      const std::size_t width = field == ZipField::Method ? 2 : 4;
      for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
      found = true;
    }
    ASSERT_TRUE(found) << entryName;
  }
}
