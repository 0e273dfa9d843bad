/*
 * Builds a fixed labelled picture set from numbers alone: source_picture seeds a Mersenne Twister
 * from the index, so one index always draws the same 480x360 picture, and index modulo 4 picks
 * shapes, a gradient, text or noise. variant_picture turns a source into one of the eight edited
 * copies that all_variants lists in order, and pairs it with a format string; save_picture takes
 * that string to choose suffix and quality, and variant_name gives the part of the file name. A
 * copy is made by calling variant_picture and passing its format straight to save_picture.
 */
#pragma once
// A small labelled set of pictures made on the spot: distinct sources of varied content
// (shapes, gradients, text, noise) and the copies that resaving and editing make of them.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tandrel::testing {

inline QColor random_colour(std::mt19937& random) {
  return QColor(int(random() % 256), int(random() % 256), int(random() % 256));
}

// Source `index` (any number): 480x360, its kind and layout drawn from the index.
inline QImage source_picture(int index) {
  // Seed taken from the index, so the same index gives the same picture on each run; index 5 has 5
  // % 4 = 1 and is a gradient, and a negative index leaves a negative remainder and falls to
  // noise.
  std::mt19937 random(std::uint32_t(index) * 7919u + 17u);
  QImage image(480, 360, QImage::Format_RGB32);
  image.fill(random_colour(random));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (index % 4) {
    case 0:  // shapes
      for (int i = 0; i < 8; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(random_colour(random));
        // Top-left corner in 0..399 by 0..299 and size 40..239 by 40..189, so a box may run past
        // the edge and is clipped.
        const QRect box(int(random() % 400), int(random() % 300), 40 + int(random() % 200),
                        40 + int(random() % 150));
        if (random() % 2) painter.drawEllipse(box); else painter.drawRect(box);
      }
      break;
    case 1: {  // gradient with a few marks
      QLinearGradient gradient(QPointF(random() % 480, random() % 360), QPointF(random() % 480, random() % 360));
      gradient.setColorAt(0, random_colour(random));
      gradient.setColorAt(0.5, random_colour(random));
      gradient.setColorAt(1, random_colour(random));
      painter.fillRect(image.rect(), gradient);
      QRadialGradient spot(QPointF(random() % 480, random() % 360), 60 + random() % 120);
      spot.setColorAt(0, random_colour(random));
      spot.setColorAt(1, Qt::transparent);
      painter.fillRect(image.rect(), spot);
      break;
    }
    case 2: {  // text
      QFont font;
      font.setPixelSize(50 + int(random() % 40));
      font.setBold(true);
      painter.setFont(font);
      for (int line = 0; line < 3; ++line) {
        painter.setPen(random_colour(random));
        std::string word;
        for (int i = 0; i < 6; ++i) word.push_back(char('A' + random() % 26));
        painter.drawText(int(random() % 120), 90 + line * 110, QString::fromStdString(word));
      }
      break;
    }
    default: {  // noise in cells of a random size
      // Cells of 12 to 41 pixels; those on the last row and column may be cut at the edge.
      const int cell = 12 + int(random() % 30);
      for (int y = 0; y < 360; y += cell)
        for (int x = 0; x < 480; x += cell) painter.fillRect(x, y, cell, cell, random_colour(random));
      break;
    }
  }
  return image;
}

enum class Variant { Half, Double, JpegQuality40, OtherFormat, Cropped, Brighter, Watermarked, Mirrored };

inline const std::vector<Variant>& all_variants() {
  static const std::vector<Variant> variants = {
      Variant::Half,    Variant::Double,   Variant::JpegQuality40, Variant::OtherFormat,
      Variant::Cropped, Variant::Brighter, Variant::Watermarked,   Variant::Mirrored};
  return variants;
}

inline const char* variant_name(Variant variant) {
  switch (variant) {
    case Variant::Half: return "half";
    case Variant::Double: return "double";
    case Variant::JpegQuality40: return "jpeg40";
    case Variant::OtherFormat: return "format";
    case Variant::Cropped: return "crop";
    case Variant::Brighter: return "bright";
    case Variant::Watermarked: return "watermark";
    case Variant::Mirrored: return "mirror";
  }
  // Reached only for a value that is none of the eight enumerators.
  return "";
}

// The variant's picture and the format it is saved in (the source is a PNG).
inline std::pair<QImage, const char*> variant_picture(const QImage& source, Variant variant) {
  switch (variant) {
    case Variant::Half:
      return {source.scaled(source.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "png"};
    case Variant::Double:
      return {source.scaled(source.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "png"};
    case Variant::JpegQuality40:
      // Both JPEG variants keep the pixels and differ only in the quality save_picture uses.
      return {source, "jpg40"};
    case Variant::OtherFormat:
      return {source, "jpg"};
    case Variant::Cropped: {
      // 5 % off each side's length, half of it at either end.
      const int dx = source.width() / 40, dy = source.height() / 40;
      return {source.copy(dx, dy, source.width() - 2 * dx, source.height() - 2 * dy), "png"};
    }
    case Variant::Brighter: {
      QImage bright = source.convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < bright.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bright.scanLine(y));
        for (int x = 0; x < bright.width(); ++x) {
          // Raises each channel by a tenth, rounded down and capped: 200 becomes 220, 240 becomes
          // 255.
          auto up = [](int v) { return std::min(255, v * 11 / 10); };
          line[x] = qRgb(up(qRed(line[x])), up(qGreen(line[x])), up(qBlue(line[x])));
        }
      }
      return {bright, "png"};
    }
    case Variant::Watermarked: {
      QImage marked = source.copy();
      QPainter painter(&marked);
      QFont font;
      // For 360 pixels high the text is 20 pixels, placed from x = 360 with its baseline at y =
      // 342, in partly transparent white.
      font.setPixelSize(source.height() / 18);
      painter.setFont(font);
      painter.setPen(QColor(255, 255, 255, 180));
      painter.drawText(source.width() - source.width() / 4, source.height() - source.height() / 20,
                       QStringLiteral("© sample"));
      return {marked, "png"};
    }
    case Variant::Mirrored:
      return {source.mirrored(true, false), "png"};
  }
  return {source, "png"};
}

// Saves `image` as "png", "jpg" (quality 90) or "jpg40" (quality 40) under `path_without_suffix`
// and gives the path.
inline std::string save_picture(const QImage& image, const std::string& path_without_suffix,
                                const std::string& format) {
  const bool jpeg = format.starts_with("jpg");
  const std::string path = path_without_suffix + (jpeg ? ".jpg" : ".png");
  // Quality -1 leaves Qt's default for PNG; jpg40 saves at 40 and jpg at 90, both with .jpg.
  image.save(QString::fromStdString(path), jpeg ? "JPEG" : "PNG", format == "jpg40" ? 40 : jpeg ? 90 : -1);
  return path;
}

}  // namespace tandrel::testing
