// tandrel-cli thumb PATH EDGE OUT.png: what the thumbnail engine gives for an EDGE x EDGE box,
// written as PNG. Terminal lines of the engine go to standard error.

#include "cli/commands.h"

#include "app/task_queue.h"
#include "app/terminal.h"
#include "thumbs/thumb_modules.h"
#include "thumbs/thumbnail_engine.h"

#include <QFile>
#include <QCoreApplication>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tandrel::cli {
namespace {

constexpr const char* THUMB_USAGE = "usage: tandrel-cli thumb PATH EDGE OUT.png\n";

bool parse_edge(const std::string& text, int& edge) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value <= 0 || value > 100000) return false;
  edge = int(value);
  return true;
}

}  // namespace

int run_thumb_command(const std::vector<std::string>& args) {
  int edge = 0;
  if (args.size() != 3 || !parse_edge(args[1], edge)) {
    std::fputs(THUMB_USAGE, stderr);
    return 2;
  }
  // Image plug-ins (WebP, TIFF) are found through the application object.
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "tandrel-cli";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  quiet_module_messages();
  set_terminal_sink([](const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  });

  const QImage image = get_universal_thumbnail(args[0], QSize(edge, edge));
  process_ui_tasks();
  if (image.isNull()) return 1;
  // Written beside the target and renamed over it, so a failed write leaves no partial PNG.
  QSaveFile out(QFile::decodeName(QByteArray::fromStdString(args[2])));
  QImageWriter writer(&out, "png");
  if (!out.open(QIODevice::WriteOnly) || !writer.write(image) || !out.commit()) {
    const QString reason = out.error() != QFileDevice::NoError ? out.errorString()
                                                                : writer.errorString();
    std::fprintf(stderr, "cannot write %s: %s\n", args[2].c_str(), reason.toUtf8().constData());
    return 1;
  }
  return 0;
}

}  // namespace tandrel::cli
