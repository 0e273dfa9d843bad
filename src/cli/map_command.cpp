// tandrel-cli map [--scale S] (--list FILE | PATH...) OUT.png: the folder-map image that the map
// window's export writes for these hits, at scale S (1 unless given).

#include "cli/cli_application.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/path_list.h"

#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_model.h"
#include "foldermap/map_export_plan.h"
#include "foldermap/map_image_renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tandrel::cli {

namespace {

const char* const MAP_USAGE = MAP_HELP;
// Inclusive upper bound of --scale; zero and negatives are refused separately in parse_scale.
constexpr double MAX_SCALE = 10;

// Thrown only while parsing arguments and caught in run_map_command, where it becomes exit code 2
// with the help text.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MapOptions {
  std::optional<double> scale;
  std::vector<std::string> hits;
  std::string out;
};

double parse_scale(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod must consume the whole text: for `2x` end stops on 'x', an empty text is caught first,
  // and `inf` or `nan` fail isfinite. So `0.5` passes while `0` and `10.5` are refused.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > MAX_SCALE) {
    throw UsageError("--scale には 0 より大きく 10 以下の数を指定してください: " + text);
  }
  return value;
}

MapOptions parse_map_options(const std::vector<std::string>& args) {
  MapOptions options;
  std::optional<std::string> list_file;
  std::vector<std::string> positional;
  bool options_done = false;
  // As in the excel command, `--` ends the options and a lone `-` is a path. A repeated --scale or
  // --list keeps the last value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--scale" || arg == "--list")) {
      if (i + 1 >= args.size()) throw UsageError(missing_value_message(arg));
      if (arg == "--scale") {
        options.scale = parse_scale(args[++i]);
      } else {
        list_file = args[++i];
      }
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      throw UsageError(unknown_option_message(arg));
    } else {
      positional.push_back(arg);
    }
  }
  // The last positional is always OUT.png; the paths come either from the list file or from the
  // other positionals, never both.
  if (positional.empty()) throw UsageError("OUT.png がありません");
  options.out = positional.back();
  positional.pop_back();
  if (list_file) {
    if (!positional.empty()) throw UsageError(list_and_paths_message());
    auto paths = read_path_list(*list_file);
    if (!paths) throw UsageError(unreadable_list_message(*list_file));
    options.hits = std::move(*paths);
  } else {
    options.hits = std::move(positional);
  }
  // An empty list file, or OUT.png given alone, leaves nothing to draw and is a usage error.
  if (options.hits.empty()) throw UsageError("パスがありません。描くものがありません");
  return options;
}

}  // namespace

int run_map_command(const std::vector<std::string>& args) {
  MapOptions options;
  try {
    options = parse_map_options(args);
  } catch (const UsageError& e) {
    print_error("map", e.what());
    std::fputs(MAP_USAGE, stderr);
    return 2;
  }
  const auto app = make_cli_application(QtNeeds::OffscreenGui);

  const auto model = std::make_shared<const FolderMapModel>(options.hits);
  const FolderMapLayout layout(model);
  const MapSize size = layout.calc_size();
  // Without --scale, an image wider or taller than MAP_CONFIRM_SIDE is not drawn: its size goes to
  // standard output and the reason to standard error, with exit 2. Any explicit scale, even 1,
  // skips this check.
  if (!options.scale && (size.width > MAP_CONFIRM_SIDE || size.height > MAP_CONFIRM_SIDE)) {
    std::printf("%lld x %lld\n", static_cast<long long>(size.width),
                static_cast<long long>(size.height));
    print_error("map", "画像が " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                           " ピクセルになり " + std::to_string(MAP_CONFIRM_SIDE) +
                           " を超えます。--scale で倍率を指定してください");
    return 2;
  }
  const MapImageResult result = generate_and_save(layout, options.scale.value_or(1.0), options.out);
  if (result.saved()) return 0;
  // Running out of memory gets a fixed message; any other failure reports the renderer's own
  // reason, and both exit with 1.
  const QString reason = result.status == MapImageResult::Status::OutOfMemory
                             ? QStringLiteral("画像のためのメモリが足りません")
                             : result.reason;
  print_error("map", cannot_write_message(options.out, reason.toStdString()));
  return 1;
}

}  // namespace tandrel::cli
