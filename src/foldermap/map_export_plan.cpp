/*
 * Turns a map's unscaled size into the export scale and the sizes derived from it.
 * map_scale_question compares the larger side with MAP_DANGER_SIDE and MAP_CONFIRM_SIDE and
 * prepares the matching dialog text. map_scale_for_answer maps the user's answer to a scale, or to
 * none on cancel. The remaining helpers derive the pixel size, font size and line width from that
 * scale.
 */
#include "foldermap/map_export_plan.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

MapScaleQuestion map_scale_question(const MapSize& size) {
  MapScaleQuestion question;
  const std::int64_t larger = std::max(size.width, size.height);
  const QString width = QString::number(size.width);
  const QString height = QString::number(size.height);
  if (larger > MAP_DANGER_SIDE) {
    question.kind = MapScaleQuestion::Kind::Danger;
    // Example: if the larger side is twice MAP_SAFE_SIDE, safe_ratio is 0.5 and the text shows 50;
    // percent is truncated, not rounded.
    question.safe_ratio = MAP_SAFE_SIDE / static_cast<double>(larger);
    question.percent = static_cast<int>(question.safe_ratio * 100);
    question.title = QStringLiteral("サイズ上限エラー (危険)");
    question.text =
        QStringLiteral("マップが規格外に巨大です（%1 x %2 ピクセル）。\n\n"
                       "このままではPCがフリーズする危険があるため、原寸大での出力はできません。\n\n"
                       "[はい] 安全なサイズ (%3%) まで自動縮小して出力する\n"
                       "[いいえ] 50%に縮小して強制出力する (自己責任)\n"
                       "[キャンセル] 中止")
            .arg(width, height, QString::number(question.percent));
  } else if (larger > MAP_CONFIRM_SIDE) {
    question.kind = MapScaleQuestion::Kind::Confirm;
    question.title = QStringLiteral("確認");
    question.text = QStringLiteral("マップが巨大です（%1 x %2 ピクセル）。\n"
                                   "そのまま保存するとファイル容量やメモリ消費が非常に大きくなります。\n"
                                   "縮小して保存しますか？\n\n"
                                   "[はい] 50%に縮小して保存\n"
                                   "[いいえ] 原寸大で保存\n"
                                   "[キャンセル] 中止")
                        .arg(width, height);
  }
  // At or below MAP_CONFIRM_SIDE nothing is set here, and the caller asks nothing.
  return question;
}

std::optional<double> map_scale_for_answer(const MapScaleQuestion& question,
                                           Dialogs::Answer answer) {
  switch (question.kind) {
    case MapScaleQuestion::Kind::None:
      return 1.0;
    case MapScaleQuestion::Kind::Confirm:
      if (answer == Dialogs::Answer::Yes) return 0.5;
      if (answer == Dialogs::Answer::No) return 1.0;
      return std::nullopt;
    case MapScaleQuestion::Kind::Danger:
      // With Danger, Yes shrinks to the safe side and No forces 0.5; with Confirm, Yes is 0.5 and
      // No keeps full size.
      if (answer == Dialogs::Answer::Yes) return question.safe_ratio;
      if (answer == Dialogs::Answer::No) return 0.5;
      return std::nullopt;
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

MapPixelSize map_pixel_size(const MapSize& size, double scale) {
  auto side = [scale](std::int64_t length) {
    // Truncates, but never goes below 1: a side of 3 at scale 0.1 gives 0, which becomes 1.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(length) * scale));
  };
  return {side(size.width), side(size.height)};
}

// Example: scale 0.5 gives 6, which map_label_pixels raises to 8.
int map_font_size(double scale) { return static_cast<int>(12 * scale); }

int map_label_pixels(double scale) { return std::max(8, map_font_size(scale)); }

// One font-size unit per character: 10 characters at scale 1 give 120.
double map_fallback_line_width(double scale, int characters) {
  return static_cast<double>(map_font_size(scale)) * characters;
}

// Truncates: scales 0.5 and 1.9 give 1, scale 2.5 gives 2.
int map_line_width(double scale) { return std::max(1, static_cast<int>(scale)); }

}  // namespace tandrel
