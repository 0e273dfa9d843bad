#include "search/content_match.h"

namespace tandrel {
bool check_content_match(const std::string&, const std::string& keyword) { return keyword.empty(); }
}  // namespace tandrel
