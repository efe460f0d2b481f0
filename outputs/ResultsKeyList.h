#pragma once
// Reads the key lists a results client sends over TCP. The stream has no framing, so the
// bytes are gathered and each complete top-level JSON array is taken as it arrives: a list
// split over several receives, or several lists in one, both work. A complete JSON value
// that is not an array changes nothing; text that cannot begin a value is dropped up to the
// next '['; pending text past kPendingLimit is dropped whole, so garbage cannot block the
// reader for good. Worker thread only.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TResultsKeyListReader {
 public:
  static constexpr std::size_t kPendingLimit = 65536;
  // Arrays nested deeper than this are refused rather than followed.
  static constexpr int kMaxDepth = 64;

  using TKeyList = std::vector<std::u16string>;

  // Adds received bytes (UTF-8) and returns the key lists they complete, in order. An
  // element that is a string gives its characters, any other element its JSON text; every
  // double quote is removed from either.
  std::vector<TKeyList> feed(std::string_view bytes);

  void clear() {
    pending_.clear();
    closingNeeded_ = 0;
  }
  std::size_t pendingSize() const { return pending_.size(); }

 private:
  std::string pending_;
  char closingNeeded_ = 0;  // ']' or '}' when pending_ begins an unfinished array or object
};
