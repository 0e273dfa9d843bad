#pragma once
// Japanese line breaking (kinsoku) for text that Qt wraps by itself: Qt's line breaker keeps
// closing punctuation off the start of a line, but not small kana or the long-vowel mark, and it
// breaks anywhere once it has no other choice. Widget-free; any thread.

#include <QChar>
#include <QString>

namespace tandrel {

// Invisible and zero-width; no line is ever broken next to it.
inline constexpr QChar WORD_JOINER{0x2060};

// True for a character that must not begin a line (closing brackets and punctuation, small
// kana, the long-vowel mark, iteration marks) or must not end one (opening brackets).
bool must_not_start_a_line(QChar c);
bool must_not_end_a_line(QChar c);

// `text` with a WORD_JOINER before each character that must not begin a line and after each
// one that must not end a line, and with no-break spaces for the spaces that pad a bracketed
// text (Qt breaks after any plain space): for a view wrapping with
// QTextOption::WrapAtWordBoundaryOrAnywhere.
QString with_japanese_line_rules(const QString& text);

// The text given to with_japanese_line_rules() back, when it held no no-break space: for what
// the user copies.
QString without_japanese_line_rules(const QString& shown);

}  // namespace tandrel
