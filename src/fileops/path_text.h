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

}  // namespace tandrel
