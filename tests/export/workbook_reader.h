#pragma once
// Reads a workbook back through openpyxl (tests/export/read_workbook.py) or LibreOffice
// (tests/export/read_workbook_office.py) and returns what it saw.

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

// Each data row's six cell texts ("values") and the path bytes its link decodes to
// ("link_path_hex"), as LibreOffice reads them.
inline nlohmann::json read_workbook_in_office(const std::string& path) {
  QProcess reader;
  reader.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(TANDREL_SOURCE_DIR "/tests/export/read_workbook_office.py"),
                QString::fromStdString(path)});
  if (!reader.waitForFinished(300000) || reader.exitStatus() != QProcess::NormalExit ||
      reader.exitCode() != 0) {
    ADD_FAILURE() << "LibreOffice (soffice, from scripts/deps) could not read " << path << ": "
                  << reader.readAllStandardError().toStdString();
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(reader.readAllStandardOutput().toStdString());
}

// `bytes` in lower-case hex, as the readers give link paths.
inline std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

}  // namespace tandrel::testing
