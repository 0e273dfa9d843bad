// tandrel-cli map [--scale S] (--list FILE | PATH...) OUT.png: the folder-map image that the map
// window's export writes for these hits, at scale S (1 unless given).

#include "cli/commands.h"
#include "cli/path_list.h"

#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_model.h"
#include "foldermap/map_export_plan.h"
#include "foldermap/map_image_renderer.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tandrel::cli {

const char* const MAP_HELP =
    "usage: tandrel-cli map [--scale S] (--list FILE | PATH...) OUT.png\n"
    "\n"
    "フォルダマップの「📸 画像として保存」と同じ画像を、与えたファイルのフォルダの木として OUT.png へ書きます。\n"
    "\n"
    "  --scale S            拡大率 (0 より大きく 10 以下、既定 1)\n"
    "  --list FILE          PATH の代わりに FILE のパス (1 行 1 件) を使います\n"
    "  --                   以降の引数はすべてパスとして扱います\n"
    "  --help, -h           この説明を表示します\n";

namespace {

const char* const MAP_USAGE = MAP_HELP;
constexpr double MAX_SCALE = 10;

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
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > MAX_SCALE) {
    throw UsageError("--scale must be a number above 0 and at most 10: " + text);
  }
  return value;
}

MapOptions parse_map_options(const std::vector<std::string>& args) {
  MapOptions options;
  std::optional<std::string> list_file;
  std::vector<std::string> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--scale" || arg == "--list")) {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      if (arg == "--scale") {
        options.scale = parse_scale(args[++i]);
      } else {
        list_file = args[++i];
      }
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option: " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) throw UsageError("OUT.png is missing");
  options.out = positional.back();
  positional.pop_back();
  if (list_file) {
    if (!positional.empty()) throw UsageError("give either --list FILE or paths, not both");
    auto paths = read_path_list(*list_file);
    if (!paths) throw UsageError("cannot read list file: " + *list_file);
    options.hits = std::move(*paths);
  } else {
    options.hits = std::move(positional);
  }
  if (options.hits.empty()) throw UsageError("no paths: nothing to draw");
  return options;
}

}  // namespace

int run_map_command(const std::vector<std::string>& args) {
  MapOptions options;
  try {
    options = parse_map_options(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tandrel-cli map: %s\n%s", e.what(), MAP_USAGE);
    return 2;
  }
  // Labels need the font database of a GUI application; no window is ever shown.
  std::unique_ptr<QGuiApplication> app;
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tandrel-cli";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }

  const auto model = std::make_shared<const FolderMapModel>(options.hits);
  const FolderMapLayout layout(model);
  const MapSize size = layout.calc_size();
  if (!options.scale && (size.width > MAP_CONFIRM_SIDE || size.height > MAP_CONFIRM_SIDE)) {
    std::printf("%lld x %lld\n", static_cast<long long>(size.width),
                static_cast<long long>(size.height));
    std::fprintf(stderr,
                 "tandrel-cli map: the image would be %lld x %lld pixels, above %lld; "
                 "choose a size with --scale\n",
                 static_cast<long long>(size.width), static_cast<long long>(size.height),
                 static_cast<long long>(MAP_CONFIRM_SIDE));
    return 2;
  }
  const MapImageResult result = generate_and_save(layout, options.scale.value_or(1.0), options.out);
  if (result.saved()) return 0;
  const QString reason = result.status == MapImageResult::Status::OutOfMemory
                             ? QStringLiteral("not enough memory for the image")
                             : result.reason;
  std::fprintf(stderr, "tandrel-cli map: cannot write %s: %s\n", options.out.c_str(),
               reason.toUtf8().constData());
  return 1;
}

}  // namespace tandrel::cli
