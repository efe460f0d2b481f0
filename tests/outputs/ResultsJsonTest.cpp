/*
 * Checks the JSON text of the results feed: string escaping, the layout of the refresh and update
 * bodies, and the header put before a body. The body tests compare with whole literals, so a
 * change in member order, number format or escaping fails them. The round-trip test generates its
 * texts instead, writes them and reads them back through TResultsKeyListReader, so it also depends
 * on that reader's rules.
 */
#include <gtest/gtest.h>

#include <random>

#include "outputs/ResultsJson.h"
#include "outputs/ResultsKeyList.h"
#include "platform/Cp1251.h"

using namespace resultsfeed;

namespace {

std::string jsonString(std::u16string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

}  // namespace

TEST(ResultsJson, EscapesStrings) {
  struct Case {
    std::u16string text;
    std::string json;
  };
  const Case cases[] = {
      {u"", "\"\""},
      {u"plain", "\"plain\""},
      {u"a\"b\\c/d", "\"a\\\"b\\\\c\\/d\""},
      {u"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      // Other control characters would be invalid raw.
      {std::u16string(u"\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {u"\x7f", "\"\x7f\""},
      {u"Пилот №1", "\"" + std::string("Пилот №1") + "\""},
      {u"x😀y", "\"x😀y\""},
      {u"\x0b\u00e9", "\"\\u000b" + std::string("é") + "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << platform::utf16ToUtf8(c.text);
}

TEST(ResultsJson, CountsUtf16Units) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("Аб"), 2u);  // four bytes
  EXPECT_EQ(utf16Length("€"), 1u);   // three bytes
  EXPECT_EQ(utf16Length("😀"), 2u);  // four bytes, a surrogate pair
}

// Generated texts written as JSON strings read back the same through the key-list reader,
// and the UTF-16 count of the JSON text is the length of its UTF-16 form.
TEST(ResultsJson, StringsRoundTripAndCount) {
  // The pool has no double quote because the key-list reader removes quotes from keys, so such a
  // text would not come back the same.
  const std::u16string pool = u"abz09 \\/\b\t\n\f\r\x01\x1f\x7fАяЁё€\u00a0\uFFFD";
  std::mt19937 random(20240517);
  for (int round = 0; round < 500; ++round) {
    std::u16string text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      // The emoji is added whole here, not kept in the pool: it takes two UTF-16 units, and
      // picking single units could leave half a pair.
      if (random() % 10 == 0) {
        text += u"😀";
      } else {
        text += pool[random() % pool.size()];
      }
    }
    const std::string json = jsonString(text);
    EXPECT_EQ(utf16Length(json), platform::utf8ToUtf16(json).size());
    TResultsKeyListReader reader;
    const auto lists = reader.feed("[" + json + "]");
    // These stop the test on a wrong count, since the indexing below would then read past the end.
    ASSERT_EQ(lists.size(), 1u) << json;
    ASSERT_EQ(lists[0].size(), 1u) << json;
    EXPECT_EQ(lists[0][0], text) << json;
  }
}

TEST(ResultsJson, RefreshBody) {
  EXPECT_EQ(refreshBody(TRunInfo{}),
            "{\"eventName\":\"\",\"runName\":\"\",\"flagState\":0,\"sortType\":0,\"elapsedTime\":0,\"timeToGo\":0,"
            "\"lapsToGo\":0,\"totalLaps\":0,\"currentLap\":0,\"finishType\":0}");
  TRunInfo info;
  info.runName = TRunInfo::makeRunName(platform::ansi("Юниоры"), platform::ansi("Заезд 1/2"));
  info.flagState = 1;
  info.sortType = 2;
  info.elapsedTime = 754321;
  info.timeToGo = 45679;
  info.lapsToGo = 7;
  info.totalLaps = 20;
  info.currentLap = -1;
  info.finishType = 2;
  EXPECT_EQ(refreshBody(info),
            "{\"eventName\":\"\",\"runName\":\"Юниоры       Заезд 1\\/2\",\"flagState\":1,\"sortType\":2,"
            "\"elapsedTime\":754321,\"timeToGo\":45679,\"lapsToGo\":7,\"totalLaps\":20,\"currentLap\":-1,"
            "\"finishType\":2}");
}

TEST(ResultsJson, UpdateBody) {
  EXPECT_EQ(updateBody(TBestLap{}, {}), "{\"bestLapTime\":\"0\",\"bestLapName\":\"\",\"results\":[]}");

  TResultsItem row;
  row.values[u"pos"] = {std::int32_t{-3}};
  row.values[u"name"] = {platform::ansi("Иванов \"Ас\"")};
  // The largest 32-bit unsigned value, which would come out as -1 if it passed through a signed
  // type.
  row.values[u"num"] = {std::uint32_t{4294967295u}};
  row.values[u"best_lap_time"] = {std::uint32_t{61234}, std::u16string(u"totalBest")};
  // A key without values still gets its member, an empty object, whereas the row without keys
  // below becomes {}.
  row.values[u"diff"] = {};
  const std::vector<TResultsItem> rows{row, TResultsItem{}};
  EXPECT_EQ(updateBody(TBestLap::ofHolder(61234, "17", platform::ansi("Иванов")), rows),
            "{\"bestLapTime\":\"61234\",\"bestLapName\":\"17 - Иванов\",\"results\":["
            "{\"best_lap_time\":{\"0\":\"61234\",\"1\":\"totalBest\"},\"diff\":{},"
            "\"name\":{\"0\":\"Иванов \\\"Ас\\\"\"},\"num\":{\"0\":\"4294967295\"},\"pos\":{\"0\":\"-3\"}},{}]}");
}

// Members of a row follow the keys' UTF-16 code units, not code points nor the order sent.
TEST(ResultsJson, RowMembersInOrdinalUtf16Order) {
  TResultsItem row;
  // By code units 😀 starts with 0xD83D and so precedes 0xFFFD; by code point, 0x1F600, it would
  // come last.
  for (const char16_t* key : {u"\uFFFD", u"b", u"😀", u"а", u"Z", u"_", u"a"}) row.values[key] = {};
  EXPECT_EQ(updateBody(TBestLap{}, {row}),
            "{\"bestLapTime\":\"0\",\"bestLapName\":\"\",\"results\":[{\"Z\":{},\"_\":{},\"a\":{},\"b\":{},"
            "\"а\":{},\"😀\":{},\"\uFFFD\":{}}]}");
}

TEST(ResultsJson, FrameHeaderCountsUtf16Units) {
  // 19 characters, five of them Cyrillic letters of two bytes each: 24 bytes, but the header must
  // say 19.
  const std::string body = "{\"runName\":\"Гонка\"}";
  EXPECT_EQ(frame("REFRESH", body), "\r\nSTARTJSON:19:REFRESH\r\n" + body);
  EXPECT_EQ(body.size(), 24u);
  EXPECT_EQ(frame("UPDATE", "{}"), "\r\nSTARTJSON:2:UPDATE\r\n{}");
}
