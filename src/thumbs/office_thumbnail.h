#pragma once
// The thumbnail an Office Open XML document stores in its ZIP archive. Any thread.

#include <string>

#include <QImage>
#include <QSize>

namespace tandrel {

// The first entry, in central-directory order, whose name begins with "docProps/thumbnail",
// decoded and fitted into `box` with the bicubic filter. Null when there is none or on any
// failure, an entry above 64 MB included (later matching entries are not tried).
QImage extract_office_thumbnail(const std::string& file_path, QSize box);

}  // namespace tandrel
