#include "search/search_job.h"

namespace tandrel {
std::optional<SearchJobOutcome> run_search_job(const SearchJobRequest&, const TerminalCallback&,
                                               const std::atomic<bool>&) {
  return SearchJobOutcome{};
}
std::optional<double> parse_size_text(const std::string&) { return std::nullopt; }
}  // namespace tandrel
