/*
 * Runs one search job from a form snapshot. It makes either a single engine call over the refine
 * list, or one engine call per folder with the hits and info records appended in folder order.
 * Every call shares the caller's terminal callback and stop flag. A flag that is raised at any
 * point discards all that was gathered. Otherwise, duplicate paths are removed and a finish line
 * with the elapsed seconds is written, while any exception becomes an error line and no outcome.
 */
#include "search/search_job.h"

#include "search/search_files.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <algorithm>
#include <functional>
#include <string_view>

namespace tandrel {
namespace {

std::string two_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Keeps the first occurrence of each path together with the record at its position. Sorting
// hashes instead of filling a node-based set keeps a million-hit search from spending most of
// its time here.
void remove_duplicates(std::vector<std::string>& hits, std::vector<std::string>& infos) {
  if (hits.size() < 2) return;
  std::vector<std::pair<size_t, size_t>> keyed;  // (hash, position)
  keyed.reserve(hits.size());
  const std::hash<std::string_view> hasher;
  for (size_t i = 0; i < hits.size(); ++i) keyed.emplace_back(hasher(hits[i]), i);
  std::sort(keyed.begin(), keyed.end());
  std::vector<bool> duplicate(hits.size(), false);
  bool any = false;
  for (size_t run = 0; run < keyed.size();) {
    // A run is every entry that shares one hash; distinct paths that collide land in the same run
    // and are told apart by the string comparison below.
    size_t end = run + 1;
    while (end < keyed.size() && keyed[end].first == keyed[run].first) ++end;
    // Within one hash, positions ascend: compare each later one with the earlier ones.
    for (size_t later = run + 1; later < end; ++later) {
      for (size_t earlier = run; earlier < later; ++earlier) {
        // Only unmarked entries count as originals, so for one path at positions 2, 5 and 9, both
        // 5 and 9 are marked against 2 and position 2 keeps the path.
        if (!duplicate[keyed[earlier].second] &&
            hits[keyed[earlier].second] == hits[keyed[later].second]) {
          duplicate[keyed[later].second] = true;
          any = true;
          break;
        }
      }
    }
    run = end;
  }
  if (!any) return;
  size_t kept = 0;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (duplicate[i]) continue;
    if (kept != i) {
      hits[kept] = std::move(hits[i]);
      // The record list may be shorter than the hit list; a hit without a record moves alone.
      if (i < infos.size()) infos[kept] = std::move(infos[i]);
    }
    ++kept;
  }
  hits.resize(kept);
  if (infos.size() > kept) infos.resize(kept);
}

}  // namespace

std::string trim_blanks(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The shape is checked by hand before strtod, so only a whole decimal number passes: " 1.5 " gives
// 1.5, and ".5" and "5." pass with one digit each, while ".", "1e", "0x10" and "inf" give no
// bound.
std::optional<double> parse_size_text(const std::string& text) {
  const std::string value = trim_blanks(text);
  if (value.empty()) return std::nullopt;
  // A plain decimal number: optional sign, digits with an optional fraction, optional exponent.
  size_t pos = 0;
  if (value[pos] == '+' || value[pos] == '-') ++pos;
  size_t digits = 0;
  while (pos < value.size() && std::isdigit(static_cast<unsigned char>(value[pos]))) ++pos, ++digits;
  if (pos < value.size() && value[pos] == '.') {
    ++pos;
    while (pos < value.size() && std::isdigit(static_cast<unsigned char>(value[pos]))) ++pos, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (pos < value.size() && (value[pos] == 'e' || value[pos] == 'E')) {
    size_t exp = pos + 1;
    if (exp < value.size() && (value[exp] == '+' || value[exp] == '-')) ++exp;
    size_t exp_digits = 0;
    while (exp < value.size() && std::isdigit(static_cast<unsigned char>(value[exp]))) ++exp, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
    pos = exp;
  }
  if (pos != value.size()) return std::nullopt;
  const double number = std::strtod(value.c_str(), nullptr);
  // A valid shape can still overflow, as "1e999" does, which strtod turns into infinity; that is
  // refused too.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<SearchJobOutcome> run_search_job(const SearchJobRequest& request,
                                               const TerminalCallback& terminal,
                                               const std::atomic<bool>& stop_flag) {
  const auto started = std::chrono::steady_clock::now();
  try {
    SearchJobOutcome outcome;
    auto base_request = [&] {
      SearchFilesRequest engine;
      engine.keywords = request.keywords;
      engine.exclude_keywords = request.exclusions;
      if (!request.content_keyword.empty()) engine.content_keyword = request.content_keyword;
      engine.size_min = request.size_min;
      engine.size_max = request.size_max;
      engine.start_date = request.start_date;
      engine.end_date = request.end_date;
      engine.progress_callback = terminal;
      engine.stop_event = &stop_flag;
      return engine;
    };

    // Refine needs a non-empty list, and refine with nothing to refine falls through to the folder
    // search.
    if (request.refine && !request.refine_list.empty()) {
      // Search mode and sub-folders keep the engine's defaults: keywords combine with OR.
      SearchFilesRequest engine = base_request();
      engine.input_file_list = request.refine_list;
      SearchFilesResult result = search_files(engine);
      outcome.hits = std::move(result.matched);
      outcome.infos = std::move(result.infos);
    } else {
      for (const auto& folder : request.folders) {
        // A stop between folders skips the remaining ones; within a folder, the engine reads the
        // same flag itself.
        if (stop_flag.load()) break;
        SearchFilesRequest engine = base_request();
        engine.folder = folder;
        engine.sub_folder = request.sub_folders;
        engine.search_mode = request.mode;
        SearchFilesResult result = search_files(engine);
        outcome.hits.insert(outcome.hits.end(), std::make_move_iterator(result.matched.begin()),
                            std::make_move_iterator(result.matched.end()));
        outcome.infos.insert(outcome.infos.end(), std::make_move_iterator(result.infos.begin()),
                             std::make_move_iterator(result.infos.end()));
      }
    }

    outcome.elapsed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Checked after the last folder too, so a stop raised during the final engine call still
    // discards the gathered hits.
    if (stop_flag.load()) {
      if (terminal) terminal("検索がユーザーによって停止されました。");
      return std::nullopt;
    }
    // The first occurrence survives, so a path found under two folders keeps the earlier folder's
    // record.
    remove_duplicates(outcome.hits, outcome.infos);
    if (terminal) {
      terminal("検索完了。結果ウィンドウを開きます。(所要時間: " +
               two_decimals(outcome.elapsed_seconds) + "秒)");
    }
    return outcome;
  } catch (const std::exception& e) {
    if (terminal) terminal(std::string("スレッドエラー: ") + e.what());
  } catch (...) {
    if (terminal) terminal("スレッドエラー: 不明なエラー");
  }
  return std::nullopt;
}

}  // namespace tandrel
