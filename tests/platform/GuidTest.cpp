/*
 * Checks that generated GUID texts are distinct and upper-case, and that the validator, which also
 * accepts lower-case digits, insists on the full braced form.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/Guid.h"

TEST(Guid, NewGuidsHaveTheRegistryFormAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string guid = platform::newGuidText();
    ASSERT_TRUE(platform::isGuidText(guid)) << guid;
    // Upper-case digits only.
    EXPECT_EQ(guid.find_first_of("abcdef"), std::string::npos) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Guid, OnlyTheRegistryFormIsAGuidText) {
  EXPECT_TRUE(platform::isGuidText("{0123abcd-89AB-CDEF-0123-456789ABCDEF}"));
  // Each text breaks one rule: empty, a plain word, no braces, one digit short, a G among the
  // digits, a plus in place of a dash, and a character after the closing brace.
  for (const char* text : {"", "Default", "0123ABCD-89AB-CDEF-0123-456789ABCDEF",
                           "{0123ABCD-89AB-CDEF-0123-456789ABCDE}", "{0123ABCD-89AB-CDEF-0123-456789ABCDEG}",
                           "{0123ABCD+89AB-CDEF-0123-456789ABCDEF}", "{0123ABCD-89AB-CDEF-0123-456789ABCDEF}x"}) {
    EXPECT_FALSE(platform::isGuidText(text)) << text;
  }
}
