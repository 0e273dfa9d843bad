#pragma once
// Pictures that carry words, for the tests of what shows them: a real PNG (decodable by the
// thumbnail engine) with a tEXt chunk inserted after its header, with a correct checksum.

#include <QColor>
#include <QSize>

#include <string>

namespace tandrel::testing {

// A PNG of `size` in one colour with a tEXt chunk `key` = `latin1_text` (bytes as given).
std::string png_with_text(QSize size, const std::string& key, const std::string& latin1_text,
                          QColor colour = Qt::darkCyan);

// The same with an uncompressed iTXt chunk: `utf8_text` as UTF-8 (Japanese, for instance).
std::string png_with_utf8_text(QSize size, const std::string& key, const std::string& utf8_text,
                               QColor colour = Qt::darkCyan);

// `count` characters of a prompt-like ASCII text, each position recognisable.
std::string prompt_text(std::size_t count);

}  // namespace tandrel::testing
