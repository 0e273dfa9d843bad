#pragma once
// Reads a workbook back through openpyxl (tests/export/read_workbook.py) and returns what it saw.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

namespace tandrel::testing {

// With `package_only`, only the package's parts are read (anchors, picture sizes, formulas, link
// count), which stays quick for large sheets.
inline nlohmann::json read_workbook(const std::string& path, bool package_only = false) {
  QProcess reader;
  QStringList args = {QStringLiteral(TANDREL_SOURCE_DIR "/tests/export/read_workbook.py")};
  if (package_only) args << QStringLiteral("--package-only");
  args << QString::fromStdString(path);
  reader.start(QStringLiteral("/usr/bin/python3"), args);
  if (!reader.waitForFinished(300000) || reader.exitStatus() != QProcess::NormalExit ||
      reader.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl could not read " << path << ": "
                  << reader.readAllStandardError().toStdString();
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(reader.readAllStandardOutput().toStdString());
}

}  // namespace tandrel::testing
