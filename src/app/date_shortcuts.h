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

// The date an entry holds, read as the search reads it ("YYYY-M-D", blanks around it ignored,
// full-width digits and dashes accepted); no value for anything else or an impossible date.
std::optional<QDate> date_from_entry_text(const QString& text);

}  // namespace tandrel
