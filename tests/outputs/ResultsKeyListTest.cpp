/*
 * Feeds text in pieces to TResultsKeyListReader and checks which key lists come out. The reader
 * keeps unfinished text between calls, so a list may appear only after a later piece, and one call
 * may return several. Fixed cases cover the accepted and dropped forms, a generated stream covers
 * arbitrary cuts, and the last tests bound what unfinished or deeply nested input can make the
 * reader hold.
 */
#include <gtest/gtest.h>

#include <random>

#include "outputs/ResultsKeyList.h"
#include "platform/Cp1251.h"

namespace {

using TKeyList = TResultsKeyListReader::TKeyList;

// The caller owns the reader, so it can still look at pendingSize() after the last chunk.
std::vector<TKeyList> feedAll(TResultsKeyListReader& reader, const std::vector<std::string>& chunks) {
  std::vector<TKeyList> all;
  for (const std::string& chunk : chunks) {
    for (auto& list : reader.feed(chunk)) all.push_back(std::move(list));
  }
  return all;
}

}  // namespace

TEST(ResultsKeyList, TakesEachCompleteArray) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<TKeyList> lists;
  };
  // In the expected lists {{}} is one list without keys and {} is no list at all. A malformed
  // array is dropped whole, not repaired: ["a",] does not yield "a", yet the list right after it
  // is still read.
  const Case cases[] = {
      {"one list", {"[\"pos\",\"name\"]"}, {{u"pos", u"name"}}},
      {"split inside a key", {"[\"pos\",\"na", "me\"]"}, {{u"pos", u"name"}}},
      {"split in an escape", {"[\"\\u04", "10\"]"}, {{u"А"}}},
      {"split in a UTF-8 character", {"[\"\xd0", "\x90\"]"}, {{u"А"}}},
      {"two in one receive", {"[\"pos\"][\"num\"]"}, {{u"pos"}, {u"num"}}},
      {"blanks", {" \r\n[ \"a\" ,\t\"b\" ]\n"}, {{u"a", u"b"}}},
      {"empty list", {"[]"}, {{}}},
      {"other elements as their text", {"[1,-2.5e3,true,null]"}, {{u"1", u"-2.5e3", u"true", u"null"}}},
      {"nested elements lose their quotes", {"[[\"x\"],{\"k\":\"v\"}]"}, {{u"[x]", u"{k:v}"}}},
      {"escapes decoded, quotes removed", {"[\"a\\\"b\",\"\\u0410\\u0431\",\"\\/\"]"}, {{u"ab", u"Аб", u"/"}}},
      {"raw UTF-8", {"[\"имя\"]"}, {{u"имя"}}},
      {"an object changes nothing", {"{\"keys\":[\"pos\"]}", "[\"num\"]"}, {{u"num"}}},
      {"an object split around an array inside it", {"{\"keys\":", "[\"pos\"]", " }", "[\"num\"]"}, {{u"num"}}},
      {"a bracket inside a key does not end the list", {"[\"a]", "b\"", "]"}, {{u"a]b"}}},
      {"a string or number alone changes nothing", {"\"pos\" 12 [\"num\"]"}, {{u"num"}}},
      {"garbage before a list", {"hello [\"pos\"]"}, {{u"pos"}}},
      {"unquoted keys dropped", {"[pos][\"num\"]"}, {{u"num"}}},
      {"trailing comma dropped", {"[\"a\",][\"b\"]"}, {{u"b"}}},
      {"bad escape dropped", {"[\"a\\q\"][\"b\"]"}, {{u"b"}}},
      {"unfinished list waits", {"[\"pos\""}, {}},
  };
  for (const Case& c : cases) {
    // A new reader for each case, as text left waiting by one would otherwise be joined to the
    // next.
    TResultsKeyListReader reader;
    EXPECT_EQ(feedAll(reader, c.chunks), c.lists) << c.what;
  }
}

// However a stream of lists is cut into receives, the same lists come out in order.
TEST(ResultsKeyList, AnySplitGivesTheSameLists) {
  const std::vector<std::u16string> words = {u"pos", u"name", u"last_lap_time_1", u"Гонщик", u"a\"b", u"x\\y", u""};
  // The fixed seed gives the same streams on every run, so a failure can be repeated.
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    std::vector<TKeyList> expected;
    std::string stream;
    const int listCount = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < listCount; ++l) {
      TKeyList list;
      stream += random() % 2 ? "[" : " [ ";
      // Zero keys is a valid draw: the stream then holds an empty array, and an empty list is
      // expected for it.
      const int keyCount = static_cast<int>(random() % 5);
      for (int k = 0; k < keyCount; ++k) {
        const std::u16string& word = words[random() % words.size()];
        if (k > 0) stream += random() % 2 ? "," : " ,\n";
        std::u16string escaped;
        for (char16_t c : word) {
          // Only these two need escaping, as no word has a control character.
          if (c == u'"' || c == u'\\') escaped += u'\\';
          escaped += c;
        }
        stream += "\"" + platform::utf16ToUtf8(escaped) + "\"";
        std::u16string key = word;
        // The reader drops quotes even when they were escaped, so a"b is expected back as ab,
        // while x\y keeps its backslash.
        std::erase(key, u'"');
        list.push_back(key);
      }
      stream += "]";
      expected.push_back(list);
    }
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size();) {
      // Pieces of one to six bytes can part a backslash from its character or cut a two-byte
      // Cyrillic letter in half.
      const std::size_t n = 1 + random() % 6;
      chunks.push_back(stream.substr(at, n));
      at += n;
    }
    TResultsKeyListReader reader;
    EXPECT_EQ(feedAll(reader, chunks), expected) << stream;
    // Each stream ends with a closing bracket, so nothing may be left waiting.
    EXPECT_EQ(reader.pendingSize(), 0u) << stream;
  }
}

TEST(ResultsKeyList, TextPastTheLimitIsDropped) {
  TResultsKeyListReader reader;
  // An unfinished string that never ends would otherwise hold the reader for good.
  EXPECT_TRUE(reader.feed("[\"" + std::string(TResultsKeyListReader::kPendingLimit, 'x')).empty());
  EXPECT_EQ(reader.pendingSize(), 0u);
  // Were the open string still held, this list would be read as more of its text.
  EXPECT_EQ(reader.feed("[\"ok\"]"), std::vector<TKeyList>{{u"ok"}});
}

TEST(ResultsKeyList, DeepNestingIsRefusedNotFollowed) {
  TResultsKeyListReader reader;
  // One call gets 200000 bytes; a parser that recursed for each bracket would go 100000 levels
  // deep.
  reader.feed(std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_LE(reader.pendingSize(), TResultsKeyListReader::kPendingLimit);
  const auto lists = reader.feed("[\"ok\"]");
  ASSERT_FALSE(lists.empty());
  // Only the last list is compared, so the test allows the brackets to leave other lists before
  // it.
  EXPECT_EQ(lists.back(), TKeyList{u"ok"});
}
