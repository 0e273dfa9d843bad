#pragma once
// Decides whether a file's content contains a keyword, ignoring case. Never throws: every
// failure is "no match". Pure; safe on any thread.

#include <string>

namespace tandrel {

bool check_content_match(const std::string& filepath, const std::string& keyword);

}  // namespace tandrel
