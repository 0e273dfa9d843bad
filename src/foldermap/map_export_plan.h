#pragma once
// The decisions of a folder-map image export that need no window: the scale questions with their
// texts, the pixel size at a scale and the label font. Any thread.

#include <cstdint>
#include <optional>

#include <QString>

#include "core/dialogs.h"
#include "foldermap/folder_map_layout.h"

namespace tandrel {

// Above these (strictly), the export asks before drawing.
inline constexpr std::int64_t MAP_CONFIRM_SIDE = 8000;
inline constexpr std::int64_t MAP_DANGER_SIDE = 16000;
// The side the danger box's "はい" reduces the larger side to.
inline constexpr double MAP_SAFE_SIDE = 8000.0;

struct MapScaleQuestion {
  enum class Kind { None, Confirm, Danger };
  Kind kind = Kind::None;
  QString title;
  QString text;
  double safe_ratio = 1.0;  // Danger only: the scale of "はい"
  int percent = 100;        // Danger only: the shown whole percentage of safe_ratio
};

// The question a map of `size` (at scale 1) brings, if any.
MapScaleQuestion map_scale_question(const MapSize& size);

// The scale an answer picks; std::nullopt ends the export (Cancel). Kind::None gives 1.0.
std::optional<double> map_scale_for_answer(const MapScaleQuestion& question,
                                           Dialogs::Answer answer);

struct MapPixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Each side times the scale, cut to its whole part; at least one pixel, as an image cannot be
// narrower.
MapPixelSize map_pixel_size(const MapSize& size, double scale);

// The whole part of 12 x scale (may be below 8; the width fallback uses it as it is).
int map_font_size(double scale);
// The label font's pixel size: the larger of 8 and map_font_size.
int map_label_pixels(double scale);
// A line's width when the font cannot measure it: map_font_size x characters.
double map_fallback_line_width(double scale, int characters);
// The width of the connector lines: the whole part of the scale, at least 1.
int map_line_width(double scale);

}  // namespace tandrel
