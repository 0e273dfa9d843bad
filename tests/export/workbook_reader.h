#pragma once
// Reads a workbook back through openpyxl (tests/export/read_workbook.py) and returns what it saw.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

namespace tandrel::testing {

inline nlohmann::json read_workbook(const std::string& path) {
  QProcess reader;
  reader.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(TANDREL_SOURCE_DIR "/tests/export/read_workbook.py"),
                QString::fromStdString(path)});
  if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl could not read " << path << ": "
                  << reader.readAllStandardError().toStdString();
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(reader.readAllStandardOutput().toStdString());
}

}  // namespace tandrel::testing
