/*
 * Checks that ascii_number_text turns full-width digits, signs, the decimal point, letters and the
 * ideographic space into ASCII, and leaves ASCII, empty and kanji text unchanged.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(AsciiNumberText, FullWidthFormsBecomeAscii) {
  const std::pair<QString, QString> cases[] = {
      {"１２３４５６７８９０", "1234567890"},
      {"１．５", "1.5"},
      {"－３", "-3"},
      {"＋２", "+2"},
      {"\u3000７\u3000", " 7 "},
      {"１ｅ３", "1e3"},
      {"12.5", "12.5"},
      {"", ""},
      {"五", "五"},
      {"ＭＢ", "MB"},
  };
  for (const auto& [typed, ascii] : cases)
    EXPECT_EQ(ascii_number_text(typed).toStdString(), ascii.toStdString()) << typed.toStdString();
}

}  // namespace
}  // namespace tandrel
