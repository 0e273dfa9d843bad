#pragma once
// The thumbnail an Office Open XML document stores in its ZIP archive. Any thread.

#include <string>

#include <QImage>
#include <QSize>

#include "thumbs/image_decode.h"

namespace tandrel {

// The first entry, in central-directory order, whose name begins with "docProps/thumbnail",
// decoded and fitted into `box` with the bicubic filter, within the budgets of image files (a
// JPEG at the reduced scale for the box). Null when there is none or on any failure, an entry
// above 64 MB included (later matching entries are not tried); the outcome tells a picture
// refused for its size or cost from one that is not there or not readable.
DecodeResult office_thumbnail(const std::string& file_path, QSize box);
QImage extract_office_thumbnail(const std::string& file_path, QSize box);

}  // namespace tandrel
