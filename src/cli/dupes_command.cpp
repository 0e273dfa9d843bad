// `tandrel-cli dupes (--list FILE | PATH...) [-0]`: the duplicate check of the window
// "重複ファイル", its groups on standard output.

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/dupes_groups.h"
#include "cli/path_list.h"
#include "cli/similar_dupes.h"
#include "duplicates/duplicate_finder.h"
#include "duplicates/hash_cache.h"

namespace tandrel::cli {

const char* const DUPES_HELP =
    "usage: tandrel-cli dupes [--empty | --similar[=LEVEL]] (--list FILE | PATH...) [-0]\n"
    "\n"
    "与えたファイルと、フォルダの下のファイル (シンボリックリンクはたどりません) から、\n"
    "内容がまったく同じファイルのグループを探し、無駄になっている容量の大きい順に出します。\n"
    "同じ大きさのファイルだけを先頭と末尾で絞り込み、最後は全体の SHA-256 で同一と確かめます。\n"
    "ハードリンク (同じ実体) は同じグループに並びますが、それだけではグループになりません。\n"
    "1 行に 1 パス、グループの間に空行を入れます。読めないファイルや読み取り中に変わった\n"
    "ファイルはグループから外し、標準エラーに理由を出します。\n"
    "ハッシュは $XDG_CACHE_HOME/tandrel/ に残し、変わっていないファイルは 2 回目から読みません。\n"
    "\n"
    "  --list FILE          PATH の代わりに FILE のパス (1 行 1 件) を使います\n"
    "  --empty              空のファイルもグループにします\n"
    "  --similar[=LEVEL]    内容が同一のファイルではなく、見た目の似た画像をグループにします\n"
    "                       (拡大縮小・再圧縮・形式の変換・少しの切り抜き・明るさ・透かし・\n"
    "                       左右反転)。\n"
    "                       LEVEL は似ている度合い: ほぼ同一 (same)、よく似ている (close)、\n"
    "                       似ている (similar、既定)、ゆるい (loose)。\n"
    "                       A が B に、B が C に似ていれば、A と C が似ていなくても\n"
    "                       同じグループになります (グループは連鎖します)。\n"
    "                       ファイルの多いグループから順に出します。\n"
    "                       読めない画像は標準エラーに出します。\n"
    "                       画像の指紋も $XDG_CACHE_HOME/tandrel/ に残します。\n"
    "  -0                   パスを改行ではなく NUL で区切り、\n"
    "                       グループの間に NUL をもう 1 つ入れます\n"
    "  --                   以降の引数はすべてパスとして扱います\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "終了コード: 0 完了 (グループがなくても)、2 使い方の誤りまたは読み込み失敗。\n";

namespace {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DupesOptions {
  std::optional<std::string> list_file;
  std::vector<std::string> paths;
  bool nul_terminated = false;
  bool include_empty = false;
  std::optional<SimilarityLevel> similar;
};

DupesOptions parse_dupes_options(const std::vector<std::string>& args) {
  DupesOptions options;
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
  if (options.similar && options.include_empty)
    throw UsageError("--similar と --empty は一緒に使えません");
  return options;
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
  std::vector<std::string> paths = std::move(options.paths);
  if (options.list_file) {
    std::optional<std::vector<std::string>> listed = read_path_list(*options.list_file);
    if (!listed) {
      print_error("dupes", unreadable_list_message(*options.list_file));
      return 2;
    }
    paths = std::move(*listed);
  }

  if (options.similar)
    return run_similar_dupes({*options.similar, paths, bool(options.list_file),
                              options.nul_terminated, args});
  HashCache cache(HashCache::default_path());
  cache.load();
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
      all_found = add_dupes_path([&](std::string_view file) { finder.add(file); }, path) && all_found;
    }
  }
  if (!all_found) return 2;
  const DuplicateReport report = finder.run();
  for (const SkippedFile& skipped : report.skipped)
    std::fprintf(stderr, "%s\n", skipped_file_line(skipped).c_str());
  for (const std::string& notice : report.notices) print_error("dupes", notice);

  return print_dupes_groups(report.groups, options.nul_terminated);
}

}  // namespace tandrel::cli
