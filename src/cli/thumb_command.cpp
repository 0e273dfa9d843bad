// tandrel-cli thumb PATH EDGE OUT.png: what the thumbnail engine gives for an EDGE x EDGE box,
// written as PNG. Terminal lines of the engine go to standard error.

#include "cli/cli_application.h"
#include "cli/commands.h"

#include "cli/cli_messages.h"
#include "cli/cli_output.h"

#include "core/task_queue.h"
#include "core/terminal.h"
#include "core/write_error_text.h"
#include "thumbs/thumb_modules.h"
#include "thumbs/thumbnail_engine.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tandrel::cli {

namespace {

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
  const char* problem = nullptr;
  if (args.size() != 3) {
    problem = "PATH、EDGE、OUT.png の 3 つを指定してください";
  } else if (!parse_edge(args[1], edge)) {
    problem = "EDGE には 1〜100000 の整数を指定してください: ";
  }
  if (problem) {
    print_error("thumb", args.size() == 3 ? problem + args[1] : std::string(problem));
    print_usage_line(THUMB_HELP, stderr);
    return 2;
  }
  const auto app = make_cli_application(QtNeeds::Core);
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
  // errno is taken right after the step that failed: Qt's own reasons are English.
  errno = 0;
  bool written = out.open(QIODevice::WriteOnly);
  int error = errno;
  if (written) {
    errno = 0;
    written = writer.write(image) && out.commit();
    error = errno;
  }
  if (!written) {
    const QString qt_reason = out.error() != QFileDevice::NoError ? out.errorString()
                                                                   : writer.errorString();
    const QString reason = write_error_text(error, qt_reason);
    print_error("thumb", cannot_write_message(args[2], reason.toStdString()));
    return 1;
  }
  return 0;
}

}  // namespace tandrel::cli
