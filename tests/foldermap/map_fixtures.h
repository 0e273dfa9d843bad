#pragma once
// Hit lists of known shape for the folder-map tests, and a PNG reader without size limits.

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_model.h"

namespace tandrel::testing {

// Hits that make exactly `folders` folders with `deepest` as the deepest level: a chain
// /c1/.../c{deepest} holding one hit, and one-hit siblings /s0000, /s0001... for the rest.
inline std::vector<std::string> hits_for(std::size_t folders, int deepest) {
  std::vector<std::string> hits;
  std::string chain;
  for (int level = 1; level <= deepest; ++level) chain += "/c" + std::to_string(level);
  hits.push_back(chain + "/hit.jpg");
  const std::size_t used = static_cast<std::size_t>(deepest) + 1;
  for (std::size_t i = 0; used + i < folders; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%05zu/hit.jpg", i);
    hits.emplace_back(name);
  }
  return hits;
}

inline std::shared_ptr<const FolderMapLayout> layout_of(const std::vector<std::string>& hits) {
  return std::make_shared<const FolderMapLayout>(std::make_shared<const FolderMapModel>(hits));
}

inline QImage read_png(const std::string& path) {
  QImageReader reader(QString::fromStdString(path), "png");
  reader.setAllocationLimit(0);
  return reader.read();
}

inline QString colour_at(const QImage& image, int x, int y) {
  return image.pixelColor(x, y).name(QColor::HexRgb).toUpper();
}

}  // namespace tandrel::testing
