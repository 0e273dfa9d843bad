#pragma once
// The desktop's shared thumbnail cache (the freedesktop Thumbnail Managing Standard), read and
// written around the thumbnail engine so that a folder opened again, or one the file manager has
// already seen, needs no decoding.
//
// Layout: $XDG_CACHE_HOME/thumbnails (else ~/.cache/thumbnails) holds normal (128), large (256),
// x-large (512) and xx-large (1024), each with MD5(file URI).png; an entry is valid while its
// Thumb::URI and Thumb::MTime match the file, and its Thumb::Size too where it has one. Files
// that gave no thumbnail are recorded under fail/tandrel-<version>/ so that they are not tried
// again until they change.
//
// Nothing in the cache is trusted that can be checked before it costs anything: a folder of it
// that is not the user's own, or that anyone else may write, is neither read nor written (another
// user could plant entries there); an entry is opened without blocking or following a link, must
// be a regular file of at most SHARED_THUMBNAIL_MAX_BYTES, and its PNG header must declare a
// picture within its folder's edge and of the shape a thumbnail of the file can have, before its
// pixels are decoded. An entry refused for any of this is made again and replaced.
//
// Worker threads; calls run in parallel, also for the same file (entries are written to a
// temporary file and renamed into place, files 0600, folders 0700). Keeps no state between calls
// and never touches the settings.

#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QSize>

namespace tandrel {

struct SharedThumbnailFolder {
  const char* name;
  int edge;
};
inline constexpr SharedThumbnailFolder SHARED_THUMBNAIL_FOLDERS[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// An entry larger than this is not a thumbnail, whatever it claims; it is not read.
inline constexpr long long SHARED_THUMBNAIL_MAX_BYTES = 8ll << 20;

// Whether an entry of `entry` pixels can be a thumbnail, in a folder of `edge`, of a picture of
// `picture` pixels (invalid when unknown: then only the edge counts). Either orientation is
// allowed (a thumbnail may show the picture turned as its metadata asks), and a little rounding.
bool plausible_thumbnail_size(QSize entry, int edge, QSize picture);

// $XDG_CACHE_HOME/thumbnails, else $HOME/.cache/thumbnails; empty when neither is set.
std::string shared_thumbnail_root();

// The smallest folder whose edge covers both sides of `box`; nullptr when none does.
const SharedThumbnailFolder* shared_thumbnail_folder_for(QSize box);

// One file as the cache sees it, for one box. Reads the file's status once.
class SharedThumbnailEntry final {
 public:
  SharedThumbnailEntry(const std::string& path, QSize box);

  // False when the cache has nothing to do with this file: no folder covers the box, no cache
  // root, the file is not a readable regular file, or it lies inside the cache itself.
  bool usable() const { return usable_; }
  // The box the engine makes a thumbnail for when the entry is to be written: the folder's.
  QSize making_box() const;

  // The pixel size the file declares as a picture (its header, read from its first bytes); an
  // invalid size when it is no picture read here or its size cannot be told from the start.
  QSize picture_size() const;

  // A valid entry, fitted into the box; a null image when there is none.
  QImage look_up() const;
  // A valid failure record of ours.
  bool failed_before() const;

  // Writes `made` (a thumbnail of at most the folder's edge). False when nothing was written.
  bool store(const QImage& made) const;
  // Records that the file gives no thumbnail.
  bool store_failure() const;

  const std::string& uri() const { return uri_; }
  // Where the entry of this file lives (or would), and its failure record.
  std::string entry_path() const;
  std::string failure_path() const;

 private:
  bool usable_ = false;
  QSize box_;
  const SharedThumbnailFolder* folder_ = nullptr;
  std::string root_;
  std::string absolute_;
  std::string uri_;
  std::string md5_;
  long long mtime_ = 0;
  long long size_ = 0;
};

// The fitted thumbnail of `path` through the cache: a valid entry when there is one; otherwise
// `make(path, making box)` (the engine), written to the cache and fitted into `box`. A file with
// a failure record gives a null image without `make`; a file `make` fails on gets one. Files the
// cache has nothing to do with go straight to `make(path, box)`.
QImage thumbnail_through_shared_cache(const std::string& path, QSize box,
                                      const std::function<QImage(const std::string&, QSize)>& make);

}  // namespace tandrel
