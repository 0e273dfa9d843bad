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
  constexpr QChar NO_BREAK_SPACE{0x00A0};
  // Qt's breaker already keeps ASCII punctuation in place; joiners go only where Japanese text
  // needs them.
  const auto japanese_no_start = [](QChar c) { return c.unicode() > 0x7F && must_not_start_a_line(c); };
  const auto japanese_no_end = [](QChar c) { return c.unicode() > 0x7F && must_not_end_a_line(c); };
  // Whether the spaces around `i` pad a bracketed text: an opening bracket before them, or a
  // closing mark after them.
  const auto pads_brackets = [&](qsizetype i) {
    qsizetype before = i;
    while (before > 0 && text[before - 1] == u' ') --before;
    qsizetype after = i;
    while (after < text.size() && text[after] == u' ') ++after;
    return (before > 0 && japanese_no_end(text[before - 1])) ||
           (after < text.size() && japanese_no_start(text[after]));
  };
  QString out;
  out.reserve(text.size() + text.size() / 4);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool after_text = i > 0 && text[i - 1] != u'\n';
    if (after_text && japanese_no_start(c) && out.back() != WORD_JOINER) out.append(WORD_JOINER);
    out.append(c == u' ' && pads_brackets(i) ? NO_BREAK_SPACE : c);
    if (japanese_no_end(c) && i + 1 < text.size() && text[i + 1] != u'\n') out.append(WORD_JOINER);
  }
  return out;
}

QString without_japanese_line_rules(const QString& shown) {
  QString text = shown;
  text.remove(WORD_JOINER);
  text.replace(QChar(0x00A0), u' ');
  return text;
}

}  // namespace tandrel
