/*
 * Checks the date shortcuts offered beside the date entries and the conversions between dates and
 * entry text: which date each choice counts back to from a fixed day, the yyyy-MM-dd form written
 * into an entry, and which typed texts still read back as a date.
 */
#include "app/date_shortcuts.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(DateShortcuts, ChoicesInOrder) {
  EXPECT_EQ(date_shortcut_choices(),
            (QStringList{"--- 選択 ---", "今日", "1日前", "2日前", "3日前", "7日前", "14日前",
                         "30日前"}));
}

TEST(DateShortcuts, DateOfEachChoice) {
  // 2024 is a leap year, so "1日前" from March 1 is February 29, and "365日前" lands on 2023-03-02
  // because the year back spans 366 days. Any number of days parses, not only the listed ones.
  const QDate today(2024, 3, 1);
  struct Case {
    QString choice;
    std::optional<QDate> date;
  };
  const Case cases[] = {
      {"--- 選択 ---", std::nullopt},
      {"今日", QDate(2024, 3, 1)},
      {"1日前", QDate(2024, 2, 29)},
      {"2日前", QDate(2024, 2, 28)},
      {"7日前", QDate(2024, 2, 23)},
      {"30日前", QDate(2024, 1, 31)},
      {"365日前", QDate(2023, 3, 2)},
      {"", std::nullopt},
      {"日前", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(date_for_shortcut(c.choice, today), c.date) << c.choice.toStdString();
}

TEST(DateShortcuts, EntryTextIsYearMonthDay) {
  EXPECT_EQ(date_entry_text(QDate(2024, 1, 5)), QStringLiteral("2024-01-05"));
}

// The date picker opens at the date the entry holds.
TEST(DateShortcuts, DateHeldByAnEntry) {
  struct Case {
    QString text;
    std::optional<QDate> date;
  };
  // Surrounding blanks are trimmed, one-digit months and full-width digits and dashes are read,
  // but a day that does not exist, another separator, a two-digit year or trailing text gives no
  // date.
  const Case cases[] = {
      {"2024-02-29", QDate(2024, 2, 29)},
      {" 2024-3-5 ", QDate(2024, 3, 5)},
      {"２０２４－０３－０５", QDate(2024, 3, 5)},
      {"2023-02-29", std::nullopt},
      {"2024/03/05", std::nullopt},
      {"24-03-05", std::nullopt},
      {"2024-03-05x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(date_from_entry_text(c.text), c.date) << c.text.toStdString();
}

}  // namespace
}  // namespace tandrel
