/*
 * Builds the application's fonts. Each requested family gets a fallback list that ends in the
 * colour emoji font. The four named fonts fix family, size and weight.
 */
#include "core/constants.h"

#include <QStringList>

namespace tandrel {

QFont make_font(const QString& family, int point_size, bool bold) {
  QFont font;
  // The requested family stays first and fallbacks follow in order. For example, "Arial" gives
  // Arial, DejaVu Sans, Noto Sans CJK JP, Noto Color Emoji.
  QStringList families{family};
  if (family == QLatin1String("Hiragino Sans")) {
    families << QStringLiteral("Noto Sans CJK JP");
  } else if (family == QLatin1String("SF Pro Display") || family == QLatin1String("Arial")) {
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("Noto Sans CJK JP");
  } else if (family == QLatin1String("Consolas")) {
    // Before the emoji font, which has digits of its own (grey keycap bases).
    families << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("Noto Sans Mono CJK JP");
  }
  // Appended for every family, including those with no other fallback.
  families << QStringLiteral("Noto Color Emoji");
  font.setFamilies(families);
  font.setPointSize(point_size);
  font.setBold(bold);
  return font;
}

QFont FONT_MAIN() { return make_font(QStringLiteral("Hiragino Sans"), 11); }
QFont FONT_BOLD() { return make_font(QStringLiteral("Hiragino Sans"), 11, true); }
QFont FONT_TITLE() { return make_font(QStringLiteral("SF Pro Display"), 16, true); }
QFont FONT_TERMINAL() { return make_font(QStringLiteral("Hiragino Sans"), 10); }

}  // namespace tandrel
