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
