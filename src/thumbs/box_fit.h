#pragma once
// The one rule for fitting an image into a box: keep the aspect ratio, never enlarge, round the
// free side to whichever of floor and ceiling keeps the ratio closer, never below 1 pixel.

#include <QImage>
#include <QSize>

#include "thumbs/resample.h"

namespace tandrel {

QSize fit_into_box(QSize image, QSize box);

// Shrinks `image` (Grayscale8, RGB888 or RGBA8888) into `box` with `filter`; returns it unchanged when it fits.
QImage fit_image_into_box(const QImage& image, QSize box, ResampleFilter filter);

// The same from rows (resample_rows), for a source larger than the box; null when `keep_going`
// stopped it.
QImage fit_rows_into_box(RowSource& rows, QSize box, ResampleFilter filter,
                         const std::function<bool()>& keep_going = {});

}  // namespace tandrel
