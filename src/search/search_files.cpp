#include "search/search_files.h"

namespace tandrel {
SearchFilesResult search_files(const SearchFilesRequest&) { return {}; }
}  // namespace tandrel
