#include "core/japanese_line_breaks.h"

namespace tandrel {
namespace {

// The usual rules of Japanese typesetting (JIS X 4051's classes of closing brackets, hyphens,
// dividing and middle punctuation, full stops and commas, iteration marks, the long-vowel mark and
// small kana), with their ASCII and full-width forms.
const QString& NO_LINE_START() {
  static const QString set = QStringLiteral(
      ")]},.:;!?%"
      "）〕］｝〉》」』】〙〗〟’”｠»"
      "、。，．・：；！？％‰℃"
      "‐゠–〜～―…‥"
      "ヽヾゝゞ〃々〻ー"
      "ぁぃぅぇぉっゃゅょゎゕゖ"
      "ァィゥェォッャュョヮヵヶ"
      "ㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
      "ｧｨｩｪｫｯｬｭｮｰ");
  return set;
}

const QString& NO_LINE_END() {
  static const QString set = QStringLiteral("([{（〔［｛〈《「『【〘〖〝‘“｟«");
  return set;
}

}  // namespace

bool must_not_start_a_line(QChar c) { return NO_LINE_START().contains(c); }
bool must_not_end_a_line(QChar c) { return NO_LINE_END().contains(c); }

QString with_japanese_line_rules(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 4);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool after_text = i > 0 && text[i - 1] != u'\n';
    // Qt's breaker already keeps ASCII punctuation in place; joiners go only where Japanese
    // text needs them.
    if (after_text && must_not_start_a_line(c) && c.unicode() > 0x7F && out.back() != WORD_JOINER) {
      out.append(WORD_JOINER);
    }
    out.append(c);
    if (must_not_end_a_line(c) && c.unicode() > 0x7F && i + 1 < text.size() && text[i + 1] != u'\n') {
      out.append(WORD_JOINER);
    }
  }
  return out;
}

}  // namespace tandrel
