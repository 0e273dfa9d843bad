#pragma once
// Path bytes as display text, and typed names as path bytes. Widget-free; any thread.

#include <string>
#include <string_view>

#include <QString>

namespace tandrel {

// For terminal lines, boxes and the clipboard (bytes that are not UTF-8 show as U+FFFD).
QString path_text(std::string_view bytes);

// A name or folder as typed or chosen, in the bytes the file system takes.
std::string path_bytes(const QString& text);

// A name as text that an entry can edit and that gives back its own bytes: every byte that is
// not part of a UTF-8 sequence is carried as the lone code unit U+DC80..U+DCFF (its value plus
// 0xDC00), which no valid text holds.
QString editable_name_text(std::string_view bytes);

// The bytes of an edited name: those code units become their bytes again, the rest is UTF-8 (any
// other lone surrogate becomes U+FFFD).
std::string edited_name_bytes(const QString& text);

}  // namespace tandrel
