// `tandrel-cli search` and `tandrel-cli content`: the search job and the content matcher from a
// shell. Standard output carries results only; every terminal line goes to standard error.

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/path_list.h"
#include "cli/qt_helper.h"

#include "core/system_error_text.h"
#include "search/content_match.h"
#include "search/regular_file.h"
#include "search/search_job.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tandrel::cli {

// main's overview shows this text up to its first newline, so the usage line must stay first. The
// options listed here match those that parse_search_options accepts.
const char* const SEARCH_HELP =
    "usage: tandrel-cli search [OPTION]...\n"
    "\n"
    "検索ボタンと同じ検索を、次の値を入れたフォームで行います。標準出力にはヒット 1 件につき\n"
    "情報レコード (ctime,mtime,サイズ MB,パス) を 1 行、標準エラーには進行状況を出します。\n"
    "\n"
    "  --folder DIR         検索フォルダ (繰り返し可)\n"
    "  --keyword K          名前キーワード (繰り返し可)\n"
    "  --exclude K          除外キーワード (繰り返し可)\n"
    "  --mode AND|OR        キーワードの結合 (既定 AND)\n"
    "  --size-min MB        最小サイズ (MB)\n"
    "  --size-max MB        最大サイズ (MB)\n"
    "  --start-date D       更新日の開始 (YYYY-MM-DD)\n"
    "  --end-date D         更新日の終了 (YYYY-MM-DD)\n"
    "  --no-subfolders      サブフォルダを検索しません\n"
    "  --list FILE          フォルダの代わりに FILE のパス (1 行 1 件) を絞り込みます\n"
    "                       (キーワードは OR で結合)\n"
    "  --content K          ファイル内容に K を含むものだけ残します\n"
    "  --save FILE          ヒットを SAVE TXT と同じリストファイル (CSV) として FILE に保存します\n"
    "  -0                   レコードを改行ではなく NUL で区切ります (どんな名前でも安全)\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "検索したフォルダの中身の一覧を $XDG_CACHE_HOME/tandrel/folder-records に覚え、次の検索では\n"
    "変わっていないフォルダを読み直しません。変わったフォルダは必ず読み直すので、結果はいつも\n"
    "今の状態どおりです (TANDREL_FOLDER_RECORDS=0 で毎回すべてのフォルダを読みます)。\n"
    "\n"
    "終了コード: 0 検索完了、2 使い方の誤りまたは検索失敗。\n";

// The exit codes stated here are the ones run_content_command returns: 0 on a match, 1 on none,
// and 2 for wrong arguments or a file that cannot be opened.
const char* const CONTENT_HELP =
    "usage: tandrel-cli content PATH KEYWORD\n"
    "\n"
    "ファイル PATH の内容 (テキストと Office 文書) に KEYWORD が含まれるか調べます\n"
    "(大文字小文字を区別しません)。テキストは UTF-8、Shift_JIS、CP932、EUC-JP、Latin-1 の\n"
    "順に読みます。PNG、JPEG、WebP の画像は、中に書かれた文字情報 (生成 AI のプロンプトなど\n"
    "の PNG テキストチャンク、EXIF のユーザーコメント・説明・作者・著作権・Windows の\n"
    "コメント/キーワード/タイトル/件名、XMP) も読みます。\n"
    "\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "終了コード: 0 含む、1 含まない、2 使い方の誤りまたは読めないファイル。\n";

namespace {

// Raised only while parsing arguments; run_search_command turns it into exit code 2 with the usage
// line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Wraps read_path_list for the parser: an unreadable list becomes a usage error, so it exits with
// 2 like any bad option.
std::vector<std::string> read_list_file(const std::string& path) {
  std::optional<std::vector<std::string>> paths = read_path_list(path);
  if (!paths) throw UsageError(unreadable_list_message(path));
  return std::move(*paths);
}

struct SearchOptions {
  SearchJobRequest request;
  bool nul_terminated = false;
  std::optional<std::string> save_file;  // written as SAVE TXT writes a window's whole list
};

// The request the search button would take from a form holding these values.
SearchOptions parse_search_options(const std::vector<std::string>& args) {
  SearchOptions options;
  SearchJobRequest& request = options.request;
  std::optional<std::string> list_file;
  // Returns the word after the option and moves i onto it, so the loop's ++i steps past both. An
  // option at the end of the arguments throws the missing-value message.
  auto value_of = [&](size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(missing_value_message(args[i]));
    return args[++i];
  };
  // Every argument must be a known option, because there are no positional arguments. A repeated
  // single-value option keeps the last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--folder") {
      // A blank folder is dropped, while blank keywords and exclusions are kept, trimmed as given.
      std::string folder = trim_blanks(value_of(i));
      if (!folder.empty()) request.folders.push_back(std::move(folder));
    } else if (arg == "--keyword") {
      request.keywords.push_back(trim_blanks(value_of(i)));
    } else if (arg == "--exclude") {
      request.exclusions.push_back(trim_blanks(value_of(i)));
    } else if (arg == "--mode") {
      const std::string mode = value_of(i);
      // The mode is matched exactly, so `and` is refused.
      if (mode != "AND" && mode != "OR") throw UsageError("--mode には AND か OR を指定してください: " + mode);
      request.mode = mode;
    } else if (arg == "--size-min") {
      request.size_min = parse_size_text(value_of(i));
    } else if (arg == "--size-max") {
      request.size_max = parse_size_text(value_of(i));
    } else if (arg == "--start-date") {
      request.start_date = trim_blanks(value_of(i));
    } else if (arg == "--end-date") {
      request.end_date = trim_blanks(value_of(i));
    } else if (arg == "--no-subfolders") {
      request.sub_folders = false;
    } else if (arg == "--list") {
      list_file = value_of(i);
    } else if (arg == "--content") {
      request.content_keyword = value_of(i);
    } else if (arg == "--save") {
      options.save_file = value_of(i);
    } else if (arg == "-0") {
      options.nul_terminated = true;
    } else {
      throw UsageError(unknown_option_message(arg));
    }
  }
  // --list turns the search into a refinement of that list. The list is read only after all
  // options, so its place among them does not matter.
  if (list_file) {
    request.refine = true;
    request.refine_list = read_list_file(*list_file);
  }
  return options;
}

}  // namespace

int run_search_command(const std::vector<std::string>& args, SearchHitsSaver save) {
  SearchOptions options;
  try {
    options = parse_search_options(args);
  } catch (const UsageError& e) {
    print_error("search", e.what());
    print_usage_line(SEARCH_HELP, stderr);
    return 2;
  }
  // Only the Qt helper writes list files.
  if (options.save_file && !save) return run_in_qt_helper("search", args);
  // Terminal lines go to standard error, so standard output holds only records.
  auto terminal = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  };
  terminal(SEARCH_START_LINE);
  // Never set here, so nothing in this function stops the search.
  std::atomic<bool> stop{false};
  const auto outcome = run_search_job(options.request, terminal, stop);
  // A failed search exits with 2 before anything is written to standard output.
  if (!outcome) return 2;
  // 64 KiB of full buffering; static so it stays valid for stdout after return.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const char terminator = options.nul_terminated ? '\0' : '\n';
  for (const auto& record : outcome->infos) {
    write_or_end(stdout, record.data(), record.size());
    write_or_end(stdout, &terminator, 1);
  }
  // Printing comes before saving, and a failed save gives 2 even when printing succeeded.
  const bool printed = flush_or_end(stdout);
  if (options.save_file && !save(*options.save_file, *outcome)) return 2;
  return printed ? 0 : 2;
}

int run_content_command(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    print_error("content", args.size() < 2 ? "PATH と KEYWORD を指定してください"
                                            : "引数が多すぎます: " + args[2]);
    print_usage_line(CONTENT_HELP, stderr);
    return 2;
  }
  struct stat status;
  // errno is cleared, so a refusal that sets no error (error stays 0) is reported as not being a
  // regular file.
  errno = 0;
  if (!open_regular_file(args[0], &status)) {
    const int error = errno;
    print_error("content", "ファイルを読めません: " + args[0] +
                               (is_special_file(args[0]) || error == 0
                                    ? std::string(" (通常のファイルではありません)")
                                    : " (" + system_error_text(error) + ")"));
    return 2;
  }
  // Only a file that open_regular_file accepted gets matched; the match result alone decides
  // between 0 and 1.
  return check_content_match(args[0], args[1]) ? 0 : 1;
}

}  // namespace tandrel::cli
