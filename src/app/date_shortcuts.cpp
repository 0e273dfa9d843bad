/*
 * Turns the date drop-down's choices and the date entries' text into dates and back: a shortcut
 * counts days back from a given today, and entry text is matched only after its digits are made
 * ASCII.
 */
#include "app/date_shortcuts.h"

#include "core/number_text.h"

#include <QRegularExpression>

namespace tandrel {

const QStringList& date_shortcut_choices() {
  static const QStringList choices{
      QStringLiteral("--- 選択 ---"), QStringLiteral("今日"),   QStringLiteral("1日前"),
      QStringLiteral("2日前"),        QStringLiteral("3日前"),  QStringLiteral("7日前"),
      QStringLiteral("14日前"),       QStringLiteral("30日前")};
  return choices;
}

std::optional<QDate> date_for_shortcut(const QString& choice, const QDate& today) {
  if (choice == QStringLiteral("今日")) return today;
  // For "14日前" the marker sits at 2, so "14" parses to 14 and the date is 14 days before today.
  const qsizetype marker = choice.indexOf(QStringLiteral("日前"));
  if (marker < 0) return std::nullopt;
  bool ok = false;
  const qint64 days = choice.left(marker).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  const QDate date = today.addDays(-days);
  // A count reaching past QDate's range gives none.
  if (!date.isValid()) return std::nullopt;
  return date;
}

QString date_entry_text(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<QDate> date_from_entry_text(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
  const QRegularExpressionMatch match = pattern.match(ascii_number_text(text).trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  // A matched but impossible date, such as month 13 or February 30, gives none.
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace tandrel
