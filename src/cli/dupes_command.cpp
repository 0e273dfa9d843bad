// `tandrel-cli dupes (--list FILE | PATH...) [-0]`: the duplicate check of the window
// "重複ファイル", its groups on standard output.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/path_list.h"
#include "duplicates/duplicate_finder.h"
#include "duplicates/hash_cache.h"
#include "search/path_source.h"
#include "similar/fingerprint_cache.h"
#include "similar/similar_finder.h"

namespace tandrel::cli {

namespace {

// Marks argument mistakes. run_dupes_command catches only this type, to print the message and the
// usage line and return 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// list_file and paths exclude each other, and a set similarity level selects the similar-picture
// check instead of the exact one.
struct DupesOptions {
  std::optional<std::string> list_file;
  std::vector<std::string> paths;
  bool nul_terminated = false;
  bool include_empty = false;
  std::optional<SimilarityLevel> similar;
};

DupesOptions parse_dupes_options(const std::vector<std::string>& args) {
  DupesOptions options;
  // After "--" every argument, even one starting with "-", is a path.
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--list") {
      if (i + 1 >= args.size()) throw UsageError(missing_value_message(arg));
      options.list_file = args[++i];
    } else if (!options_done && arg == "-0") {
      options.nul_terminated = true;
    } else if (!options_done && arg == "--empty") {
      options.include_empty = true;
    } else if (!options_done && (arg == "--similar" || arg.starts_with("--similar="))) {
      // substr(10) skips "--similar=": "--similar=x" looks up "x", while a bare "--similar" or an
      // empty "--similar=" takes the default level.
      const std::string level = arg == "--similar" ? std::string() : arg.substr(10);
      options.similar = level.empty() ? default_similarity_level() : similarity_level_named(level);
      if (!options.similar) throw UsageError("似ている度合いが分かりません: " + level);
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      throw UsageError(unknown_option_message(arg));
    } else if (arg.empty()) {
      throw UsageError("PATH が空です");
    } else {
      options.paths.push_back(arg);
    }
  }
  if (options.list_file && !options.paths.empty()) throw UsageError(list_and_paths_message());
  if (!options.list_file && options.paths.empty()) throw UsageError("PATH がありません");
  // An empty file's similarity is not defined, so the two options are refused together.
  if (options.similar && options.include_empty)
    throw UsageError("--similar と --empty は一緒に使えません");
  return options;
}

// Folders are walked without following links; a file given by name is taken as it is.
bool add_path(const std::function<void(std::string_view)>& add, const std::string& path) {
  struct stat status {};
  // lstat, so a symbolic link to a folder is not a folder here and is added by its own name. Only
  // a failed lstat or a walk that cannot start returns false; entries that are denied during the
  // walk are reported but still count as found.
  if (::lstat(path.c_str(), &status) != 0) {
    print_error("dupes", "見つかりません: " + path + " (" + std::strerror(errno) + ")");
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    add(path);
    return true;
  }
  auto source = make_path_source(nullptr, [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  std::string error;
  if (!source->start(path, true, error)) {
    print_error("dupes", error);
    return false;
  }
  source->read_paths([&](std::string_view listed) {
    add(listed);
    return true;
  });
  if (const int denied = source->finish(); denied > 0) {
    print_error("dupes", path + ": 権限がなく読めなかったフォルダまたはファイルが " +
                             std::to_string(denied) + " 件あります");
  }
  return true;
}

// One path a line (or NUL-ended), a blank line (or an extra NUL) between groups.
int print_groups(const std::vector<FileGroup>& groups, bool nul_terminated) {
  // Static because the buffer given to setvbuf must outlive every later write to stdout; 64 KiB
  // with full buffering.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const char terminator = nul_terminated ? '\0' : '\n';
  bool first = true;
  for (const FileGroup& group : groups) {
    // The separator comes before each group but the first, so nothing trails the last group:
    // groups {a, b} and {c} print "a\nb\n\nc\n".
    if (!first) write_or_end(stdout, &terminator, 1);
    first = false;
    for (const GroupMember& member : group.members) {
      write_or_end(stdout, member.path.data(), member.path.size());
      write_or_end(stdout, &terminator, 1);
    }
  }
  // Exit code 2 when the final flush fails for any reason but a closed pipe, which ends the
  // program inside flush_or_end.
  return flush_or_end(stdout) ? 0 : 2;
}

int run_similar(const SimilarityLevel& level, const std::vector<std::string>& paths, bool listed,
                bool nul_terminated) {
  FingerprintCache cache(FingerprintCache::default_path());
  // The cache is loaded before the check and saved after it; a failed save is reported only when
  // it gave an error text.
  cache.load();
  SimilarCheckOptions check;
  check.level = level;
  check.cache = &cache;
  SimilarPictureFinder finder(check);
  bool all_found = true;
  for (const std::string& path : paths) {
    if (listed) {
      finder.add(path);
    } else {
      all_found = add_path([&](std::string_view file) { finder.add(file); }, path) && all_found;
    }
  }
  // Any PATH that was not found ends the command with 2 before the check runs, so standard output
  // stays empty.
  if (!all_found) return 2;
  const SimilarReport report = finder.run();
  for (const UndecodablePicture& picture : report.undecodable)
    std::fprintf(stderr, "%s\n", SimilarPictureFinder::undecodable_line(picture).c_str());
  std::string error;
  if (!cache.save(&error) && !error.empty()) print_error("dupes", error);
  return print_groups(report.groups, nul_terminated);
}

}  // namespace

int run_dupes_command(const std::vector<std::string>& args) {
  DupesOptions options;
  try {
    options = parse_dupes_options(args);
  } catch (const UsageError& e) {
    print_error("dupes", e.what());
    print_usage_line(DUPES_HELP, stderr);
    return 2;
  }
  // List-file paths replace the argument paths; parsing has already made sure that only one of the
  // two was given.
  std::vector<std::string> paths = std::move(options.paths);
  if (options.list_file) {
    std::optional<std::vector<std::string>> listed = read_path_list(*options.list_file);
    if (!listed) {
      print_error("dupes", unreadable_list_message(*options.list_file));
      return 2;
    }
    paths = std::move(*listed);
  }

  // The similar-picture check takes the whole run and returns its own exit code.
  if (options.similar) return run_similar(*options.similar, paths, bool(options.list_file),
                                         options.nul_terminated);
  HashCache cache(HashCache::default_path());
  DuplicateCheckOptions check;
  check.include_empty = options.include_empty;
  check.cache = &cache;
  DuplicateFinder finder(check);
  bool all_found = true;
  for (const std::string& path : paths) {
    // A listed path is a file as the list gives it; only PATH arguments are walked.
    if (options.list_file) {
      finder.add(path);
    } else {
      all_found = add_path([&](std::string_view file) { finder.add(file); }, path) && all_found;
    }
  }
  if (!all_found) return 2;
  const DuplicateReport report = finder.run();
  for (const SkippedFile& skipped : report.skipped)
    std::fprintf(stderr, "%s\n", skipped_file_line(skipped).c_str());
  // Skipped files go to standard error as bare lines, while the report's notices carry the
  // "tandrel-cli dupes:" prefix.
  for (const std::string& notice : report.notices) print_error("dupes", notice);

  return print_groups(report.groups, options.nul_terminated);
}

}  // namespace tandrel::cli
