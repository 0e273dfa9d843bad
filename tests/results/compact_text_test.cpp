// CompactText keeps short texts inline and long ones on the heap; both must behave like a string
// through copies, moves and assignments.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "results/compact_text.h"

namespace tandrel {
namespace {

TEST(CompactText, HoldsEveryLengthThroughCopiesMovesAndAssignments) {
  const std::vector<std::string> texts = {
      "", "N/A", "2024/01/02 03:04:05", std::string(22, 'a'), std::string(23, 'b'),
      std::string(300, 'c') + "\xE6\x97\xA5", std::string("with\0nul", 8)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    CompactText original(text);
    EXPECT_EQ(original.view(), text);

    CompactText copy(original);
    EXPECT_EQ(copy.view(), text);
    CompactText moved(std::move(copy));
    EXPECT_EQ(moved.view(), text);
    EXPECT_EQ(copy.view(), "");  // NOLINT: a moved-from text is empty

    for (const std::string& other : texts) {
      CompactText target(other);
      target = original;
      EXPECT_EQ(target.view(), text);
      CompactText source(other);
      target = std::move(source);
      EXPECT_EQ(target.view(), other);
    }
    CompactText& self = original;
    original = self;
    EXPECT_EQ(original.view(), text);
  }
}

}  // namespace
}  // namespace tandrel
