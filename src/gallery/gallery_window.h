#pragma once
// GalleryWindow: a grid of thumbnail tiles with a large preview and the clicked file's path
// beside it. A top-level window owned by the main window; any number can be open, each on its
// own. Main thread only; thumbnails come from one loader per refresh (gallery_loader.h) as tasks
// on the main-thread queue, which find the window through a QPointer and do nothing visible once
// it has gone.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "gallery/gallery_order.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QSplitter;

namespace tandrel {

class GalleryLoader;
struct GalleryJobList;
class GalleryPathLabel;
class GalleryTileView;
class PreviewDescriptionView;

class GalleryWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int FIRST_REFRESH_DELAY_MS = 100;
  static constexpr int PREVIEW_BOX = 500;

  // `master` (may be null) owns the window. The items are the gallery's own copy.
  GalleryWindow(QWidget* master, std::vector<GalleryItem> items);
  GalleryWindow(QWidget* master, std::shared_ptr<const GalleryItemList> items);
  // A window whose `file_count` items are still being read (read_items_in_background).
  GalleryWindow(QWidget* master, std::size_t file_count);
  ~GalleryWindow() override;
  Q_DISABLE_COPY_MOVE(GalleryWindow)

  // Sorts the items, lays out grey tiles for all of them and starts this refresh's loader.
  // While what the sort needs is still being read (the names; for dates and sizes, the
  // statuses), only the grey tiles: the rest follows once it is in.
  void refresh();
  // Sets the sort key, then refreshes.
  void sort_by(GallerySortKey key);
  // The wheel binding's scroll (gallery_wheel.h).
  void scroll_units(int units);
  // Left click and double click on tile `index` of the current refresh.
  void click_tile(std::size_t index);
  void double_click_tile(std::size_t index);

  bool closed() const { return closed_; }
  // The files the gallery was opened with, whether or not their items have been read yet.
  std::size_t file_count() const { return file_count_; }
  // Every item with its status (before that, a sort by date or size waits).
  bool items_read() const { return !reading_names_ && items_->has_status(); }
  // Thumbnails of refresh `generation` land on tiles: it is the latest refresh, and no later one
  // is waiting for the items with its grey tiles already laid out.
  bool showing(int generation) const { return generation == generation_ && !refresh_waiting_; }
  // The items in the order of the current refresh's tiles (before the first, as received;
  // none while they are being read).
  GalleryItemsView items() const { return {*items_, *order_}; }
  GallerySortKey sort_key() const { return sort_key_; }
  bool descending() const { return descending_; }
  // Of the latest refresh (0 before the first).
  int refresh_count() const { return generation_; }
  int tile_size() const { return tile_size_; }
  int columns() const { return columns_; }

  GalleryTileView* tile_view() const { return tile_view_; }
  QLineEdit* size_entry() const { return size_entry_; }
  QPushButton* refresh_button() const { return refresh_button_; }
  QPushButton* sort_button(GallerySortKey key) const { return sort_buttons_[std::size_t(key)]; }
  QCheckBox* descending_check() const { return descending_check_; }
  QLabel* preview_label() const { return preview_label_; }
  PreviewDescriptionView* preview_description() const { return preview_description_; }
  QLabel* path_label() const;
  QSplitter* splitter() const { return splitter_; }

  // The items of a window made with a file count, as read_items_in_background delivers them:
  // first named (GalleryItemList::named), then the same with their statuses. A refresh waiting
  // for them runs as soon as its sort can be made. Main thread.
  void take_items(std::shared_ptr<const GalleryItemList> items);

  // The tile task: shows a thumbnail of refresh `generation` when that refresh is still the
  // current one (the loader's GALLERY_CACHE entry is made before, whatever happens here).
  void show_tile(int generation, std::size_t tile, const QPixmap& pixmap);

 Q_SIGNALS:
  // At the start of every refresh, before its sort.
  void refresh_started();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend GalleryWindow* open_thumbnail_viewer(QWidget* master,
                                              std::shared_ptr<const std::vector<std::string>> file_list);

  QWidget* build_control_bar();
  QWidget* build_preview_pane();
  void start_loader(GalleryJobList jobs);
  // Reads the files' statuses and ranks their names on a thread of its own; the items reach the
  // window as a task on the main-thread queue.
  void read_items_in_background(std::shared_ptr<const std::vector<std::string>> paths);
  bool can_sort_now() const;
  void load_again(const std::vector<std::size_t>& tiles);

  std::string tile_path(std::size_t tile) const { return std::string(items_->path((*order_)[tile])); }

  // Shared with the loaders, which read them on their threads: the items never change, and a
  // refresh puts a new order in place of the old one rather than sorting it where a loader reads.
  std::shared_ptr<const GalleryItemList> items_;
  std::shared_ptr<const GalleryOrder> order_;
  std::size_t file_count_ = 0;
  bool reading_names_ = false;
  bool refresh_waiting_ = false;  // a refresh asked for before its sort could be made
  GallerySortKey sort_key_ = GallerySortKey::Name;
  bool descending_ = false;
  bool closed_ = false;
  int generation_ = 0;
  int tile_size_ = 0;
  int columns_ = 0;
  std::shared_ptr<GalleryLoader> loader_;  // the current refresh's

  QLineEdit* size_entry_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  std::array<QPushButton*, 3> sort_buttons_{};
  QCheckBox* descending_check_ = nullptr;
  QSplitter* splitter_ = nullptr;
  GalleryTileView* tile_view_ = nullptr;
  QLabel* preview_label_ = nullptr;
  PreviewDescriptionView* preview_description_ = nullptr;
  GalleryPathLabel* path_label_ = nullptr;
};

// Opens a gallery of `file_list` (in this order) owned by `master`, shows it, gives it the wheel
// binding and runs its first refresh FIRST_REFRESH_DELAY_MS later. The files' metadata is read
// in the background meanwhile, so that a large list or a slow mount never holds the main thread;
// the first refresh sorts once it is in. An empty list opens nothing (nullptr).
// The gallery keeps the list it is given; a list shared with its owner (which must not change
// it afterwards) or handed over with std::move costs the main thread no copy.
GalleryWindow* open_thumbnail_viewer(QWidget* master, std::vector<std::string> file_list);
GalleryWindow* open_thumbnail_viewer(QWidget* master, std::shared_ptr<const std::vector<std::string>> file_list);

}  // namespace tandrel
