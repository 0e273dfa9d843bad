#pragma once
// The date shortcuts of the date rows' drop-downs. Widget-free.

#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

namespace tandrel {

// In drop-down order; the first one chooses nothing.
const QStringList& date_shortcut_choices();

// The date a choice stands for, counted from `today`: "今日" is today, "N日前" is N days before;
// any other choice gives no date (the entry stays as it is).
std::optional<QDate> date_for_shortcut(const QString& choice, const QDate& today);

// The date entries' pattern, "%Y-%m-%d".
QString date_entry_text(const QDate& date);

}  // namespace tandrel
