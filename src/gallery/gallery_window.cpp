// GalleryWindow: construction, refresh, the tile task and clicks.

#include "gallery/gallery_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/constants.h"
#include "core/task_queue.h"
#include "core/window_geometry.h"
#include "gallery/gallery_layout.h"
#include "gallery/gallery_loader.h"
#include "gallery/gallery_path_label.h"
#include "gallery/gallery_tile_view.h"
#include "gallery/gallery_wheel.h"
#include "platform/desktop_services.h"
#include "platform/thread_priority.h"
#include "results/fitted_preview_label.h"
#include "thumbs/preview_description.h"
#include "thumbs/preview_cache.h"
#include "thumbs/preview_pane.h"
#include "ui/widget_style.h"
#include "ui/window_placement.h"

namespace tandrel {
namespace {

constexpr QSize WINDOW_SIZE{1450, 850};
constexpr int TILE_PANE_WIDTH = 900;
constexpr int PREVIEW_PANE_WIDTH = 550;
constexpr int SASH_WIDTH = 4;
constexpr const char* SPLIT_BG = "#333";
constexpr const char* REFRESH_BG = "#444";
constexpr const char* SORT_BG = "#333";
constexpr const char* PATH_BG = "#333";
constexpr int METADATA_NICENESS = 2 * BACKGROUND_NICENESS;
// A gallery of at least this many files gives its freed memory back to the system when it goes.
constexpr std::size_t TRIM_AFTER_FILES = 1000;

// The galleries in the order they were opened; entries of closed windows turn null or hidden and
// are skipped. The next gallery cascades from the newest still on the screen.
std::vector<QPointer<QWidget>>& opened_galleries() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

QWidget* newest_open_gallery() {
  auto& windows = opened_galleries();
  std::erase_if(windows, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
  return windows.empty() ? nullptr : windows.back().data();
}

// Once the window manager has framed the window, its real frame is known; a frame thicker than
// the estimate (borders below and beside the title bar) would push the window off the screen.
void fit_frame_to_screen(QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect settled = settle_in_frame(frame.topLeft(), window->size(), frame.size() - window->size(),
                                        available_screen_geometry(window));
  if (settled.size() != window->size()) window->resize(settled.size());
  if (settled.topLeft() != frame.topLeft()) window->move(settled.topLeft());
}

QLabel* bar_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(FONT_BOLD());
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }").arg(CLR_TEXT, CLR_CARD));
  return label;
}

QPushButton* bar_button(const QString& text, const char* colour, int extra_width) {
  auto* button = new QPushButton(text);
  button->setFlat(true);
  button->setFont(FONT_BOLD());
  style_flat_button(button, QLatin1String(colour), QStringLiteral("black"), extra_width);
  return button;
}

// Thumbnails posted to the main thread and not yet taken there, of every gallery. A worker waits
// while there are many, so that a main thread kept busy (a long scroll, a slow machine) does not
// find thousands of images queued for it; after TILE_BACKLOG_WAIT it posts anyway.
std::atomic<int> tiles_in_queue{0};
constexpr int TILE_BACKLOG = 256;
constexpr auto TILE_BACKLOG_WAIT = std::chrono::seconds(2);

void wait_for_room_in_queue() {
  const auto give_up = std::chrono::steady_clock::now() + TILE_BACKLOG_WAIT;
  while (tiles_in_queue.load() >= TILE_BACKLOG && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The tile task. Main thread; the thumbnail reaches GALLERY_CACHE whether or not its window and
// refresh are still there to show it.
void update_ui(const QPointer<GalleryWindow>& window, int generation, std::size_t tile,
               const std::string& path, QImage image) {
  try {
    const QPixmap pixmap = QPixmap::fromImage(std::move(image));
    if (pixmap.isNull()) return;
    store_gallery_tile(path, pixmap);
    if (window && !window->closed()) window->show_tile(generation, tile, pixmap);
  } catch (const std::exception&) {
  }
}

}  // namespace

GalleryWindow::GalleryWindow(QWidget* master, std::vector<GalleryItem> items)
    : GalleryWindow(master, std::make_shared<const GalleryItemList>(items)) {}

GalleryWindow::GalleryWindow(QWidget* master, std::size_t file_count)
    : GalleryWindow(master, std::make_shared<const GalleryItemList>(std::vector<GalleryItem>())) {
  file_count_ = file_count;
  reading_names_ = true;
}

GalleryWindow::GalleryWindow(QWidget* master, std::shared_ptr<const GalleryItemList> items)
    : QWidget(master, Qt::Window),
      items_(std::move(items)),
      order_(std::make_shared<const GalleryOrder>(items_->opening_order())),
      file_count_(items_->size()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Asset Gallery (Thumbnail View)"));
  paint_background(this, QLatin1String(CLR_BG));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(build_control_bar());

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setHandleWidth(SASH_WIDTH);
  splitter_->setChildrenCollapsible(false);
  splitter_->setStyleSheet(QStringLiteral("QSplitter { background: %1; } QSplitter::handle { background: %1; }")
                               .arg(QLatin1String(SPLIT_BG)));
  tile_view_ = new GalleryTileView;
  splitter_->addWidget(tile_view_);
  splitter_->addWidget(build_preview_pane());
  layout->addWidget(splitter_, 1);

  place_cascading(this, newest_open_gallery(), master, WINDOW_SIZE);
  splitter_->setSizes({TILE_PANE_WIDTH, PREVIEW_PANE_WIDTH});

  connect(tile_view_, &GalleryTileView::tile_clicked, this, [this](std::size_t i) { click_tile(i); });
  connect(tile_view_, &GalleryTileView::tile_double_clicked, this,
          [this](std::size_t i) { double_click_tile(i); });
  // Tiles laid out before the items are in stand for no file yet.
  tile_view_->set_drag_path([this](std::size_t tile) {
    return !refresh_waiting_ && tile < order_->size() ? tile_path(tile) : std::string();
  });
  tile_view_->set_tile_names([this](std::size_t tile) {
    // Read out as the name is shown elsewhere: bytes that are not UTF-8 as U+FFFD.
    if (refresh_waiting_ || tile >= order_->size()) return QString();
    const auto name = items_->name((*order_)[tile]);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
  });
  tile_view_->setAccessibleName(QStringLiteral("サムネイル一覧"));
  connect(tile_view_, &GalleryTileView::tiles_wanted, this,
          [this](const std::vector<std::size_t>& tiles) { load_again(tiles); });
}

GalleryWindow::~GalleryWindow() {
#if defined(__GLIBC__)
  // The items and tiles of a large gallery leave many free pages inside the heap; they go back
  // to the system once this window's members are gone.
  if (file_count_ >= TRIM_AFTER_FILES) QTimer::singleShot(0, qApp, [] { ::malloc_trim(0); });
#endif
}

QWidget* GalleryWindow::build_control_bar() {
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("gallery_bar"));
  bar->setStyleSheet(QStringLiteral("QFrame#gallery_bar { background: %1; }").arg(CLR_CARD));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(0);

  layout->addSpacing(10);
  QLabel* size_label = bar_label(QStringLiteral(" ｻｲｽﾞ: "));
  layout->addWidget(size_label);

  size_entry_ = new QLineEdit(QString::number(DEFAULT_TILE_SIZE));
  size_entry_->setFont(FONT_MAIN());
  size_entry_->setFrame(false);
  size_entry_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: none; }")
                                 .arg(CLR_ENTRY));
  size_entry_->setFixedWidth(width_in_characters(size_entry_->font(), 5) + 4);
  size_label->setBuddy(size_entry_);
  size_entry_->setAccessibleName(size_label->text().trimmed().chopped(1));
  layout->addSpacing(5);
  layout->addWidget(size_entry_);
  layout->addSpacing(5);

  refresh_button_ = bar_button(QStringLiteral("更新"), REFRESH_BG, 5);
  connect(refresh_button_, &QPushButton::clicked, this, [this] { refresh(); });
  layout->addWidget(refresh_button_);

  layout->addWidget(bar_label(QStringLiteral(" | 並べ替え: ")));
  const std::array<std::pair<GallerySortKey, QString>, 3> sorts{{
      {GallerySortKey::Name, QStringLiteral("名前")},
      {GallerySortKey::Mtime, QStringLiteral("日付")},
      {GallerySortKey::Size, QStringLiteral("容量")},
  }};
  for (const auto& [key, text] : sorts) {
    QPushButton* button = bar_button(text, SORT_BG, 8);
    connect(button, &QPushButton::clicked, this, [this, key = key] { sort_by(key); });
    sort_buttons_[std::size_t(key)] = button;
    layout->addSpacing(2);
    layout->addWidget(button);
    layout->addSpacing(2);
  }

  descending_check_ = new QCheckBox(QStringLiteral("降順"));
  descending_check_->setFont(FONT_MAIN());
  QPalette colours = descending_check_->palette();
  colours.setColor(QPalette::WindowText, QColor(QLatin1String(CLR_TEXT)));
  colours.setColor(QPalette::Window, QColor(QLatin1String(CLR_CARD)));
  colours.setColor(QPalette::Base, QColor(QLatin1String(SORT_BG)));
  colours.setColor(QPalette::Text, QColor(QLatin1String(CLR_TEXT)));
  descending_check_->setPalette(colours);
  connect(descending_check_, &QCheckBox::toggled, this, [this](bool on) {
    descending_ = on;
    refresh();
  });
  layout->addSpacing(10);
  layout->addWidget(descending_check_);
  layout->addSpacing(10);
  layout->addStretch(1);
  return bar;
}

QWidget* GalleryWindow::build_preview_pane() {
  auto* pane = new QWidget;
  paint_background(pane, QLatin1String(CLR_CARD));
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* frame = new QWidget;
  auto* frame_layout = new QVBoxLayout(frame);
  frame_layout->setContentsMargins(10, 10, 10, 10);
  // Scaled down to the pane as the result window's preview is: at 1280 x 720 the pane is
  // narrower than a 500 x 500 preview.
  preview_label_ = new FittedPreviewLabel(QStringLiteral("SELECT ASSET"));
  preview_label_->setAccessibleName(QStringLiteral("プレビュー"));
  preview_label_->setAlignment(Qt::AlignCenter);
  preview_label_->setFont(FONT_BOLD());
  preview_label_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                                    .arg(QLatin1String(CLR_BG), QLatin1String(CLR_GRAY)));
  // A 500 x 500 preview must not push the pane wider than the sash leaves it.
  preview_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  frame_layout->addWidget(preview_label_);
  preview_description_ = new PreviewDescriptionView(QLatin1String(CLR_CARD));
  frame_layout->addWidget(preview_description_);
  column->addWidget(frame, 1);

  path_label_ = new GalleryPathLabel;
  path_label_->setFont(make_font(QStringLiteral("Consolas"), 9));
  path_label_->set_colours(QColor(QLatin1String(PATH_BG)), QColor(QLatin1String(CLR_WHITE)));
  column->addWidget(path_label_);
  return pane;
}

QLabel* GalleryWindow::path_label() const { return path_label_; }

void GalleryWindow::refresh() {
  if (closed_) return;
  if (!can_sort_now()) {
    // Grey tiles at once; which file each one shows is known once the sort can be made.
    refresh_waiting_ = true;
    const int tile_size = tile_size_from_text(size_entry_->text());
    tile_view_->reset_tiles(file_count_, tile_size,
                            gallery_column_count(tile_view_->viewport()->width(), tile_size));
    return;
  }
  Q_EMIT refresh_started();
  auto order = std::make_shared<GalleryOrder>(*order_);
  items_->sort(*order, sort_key_, descending_);
  order_ = std::move(order);
  ++generation_;
  tile_size_ = tile_size_from_text(size_entry_->text());
  columns_ = gallery_column_count(tile_view_->viewport()->width(), tile_size_);
  tile_view_->reset_tiles(order_->size(), tile_size_, columns_);
  // The earlier refresh's loader goes on to its end on its own; only its tiles are gone.
  loader_.reset();
  // Every tile in order; the loader makes each job from this refresh's order as it takes it.
  GalleryJobList jobs{order_->size(), [items = items_, order = order_](std::size_t tile) {
                        return GalleryJob{tile, std::string(items->path((*order)[tile]))};
                      }};
  start_loader(std::move(jobs));
}

void GalleryWindow::read_items_in_background(std::shared_ptr<const std::vector<std::string>> paths) {
  const QPointer<GalleryWindow> self(this);
  const auto deliver = [self](std::shared_ptr<const GalleryItemList> items) {
    post_ui_task([self, items = std::move(items)]() mutable {
      if (self) self->take_items(std::move(items));
    });
  };
  // Held apart from the thread, so that the paths are still here when no thread can be started.
  const std::shared_ptr<const std::vector<std::string>> shared = std::move(paths);
  try {
    // Detached: the reading must not keep the process alive at exit; a window gone meanwhile
    // simply never takes the items. The names go first: a sort by name needs nothing more, and
    // its thumbnails need not wait for the statuses of a slow mount.
    std::thread([shared, deliver] {
      // Below the thumbnail workers too: the statuses matter only to a sort by date or size, and
      // the threads reading them (which inherit the priority) are many.
      lower_thread_priority(METADATA_NICENESS);
      try {
        std::shared_ptr<const GalleryItemList> named = GalleryItemList::named(*shared);
        deliver(named);
        deliver(named->with_status());
      } catch (const std::exception&) {
        // No memory for the list: the window keeps its grey tiles.
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: read here, as the window would have waited anyway.
    take_items(GalleryItemList::read(*shared));
  }
}

void GalleryWindow::take_items(std::shared_ptr<const GalleryItemList> items) {
  if (!items || items->size() != file_count_ || items_read()) return;
  if (reading_names_) {
    order_ = std::make_shared<const GalleryOrder>(items->opening_order());
    reading_names_ = false;
  }
  // The statuses come as the same items with their statuses: the order stays valid.
  items_ = std::move(items);
  if (refresh_waiting_ && can_sort_now()) {
    refresh_waiting_ = false;
    refresh();
  }
}

bool GalleryWindow::can_sort_now() const {
  return !reading_names_ && (sort_key_ == GallerySortKey::Name || items_->has_status());
}

void GalleryWindow::sort_by(GallerySortKey key) {
  sort_key_ = key;
  refresh();
}

void GalleryWindow::start_loader(GalleryJobList jobs) {
  const QPointer<GalleryWindow> self(this);
  const int generation = generation_;
  loader_ = GalleryLoader::start(
      std::move(jobs), QSize(tile_size_, tile_size_), gallery_engine(),
      [self, generation](std::size_t tile, const std::string& path, QImage image) {
        wait_for_room_in_queue();
        ++tiles_in_queue;
        post_ui_task([self, generation, tile, path, image = std::move(image)]() mutable {
          --tiles_in_queue;
          update_ui(self, generation, tile, path, std::move(image));
        });
      },
      GALLERY_POOL_WORKERS, [self, generation](std::size_t tile) {
        post_ui_task([self, generation, tile] {
          if (self && !self->closed() && self->showing(generation))
            self->tile_view()->mark_without_thumbnail(tile);
        });
      });
}

void GalleryWindow::load_again(const std::vector<std::size_t>& tiles) {
  std::vector<std::size_t> missing;
  for (const std::size_t tile : tiles) {
    if (tile >= order_->size()) continue;
    // The cache's entry serves when it has the tile's size: the same file fitted into a box of
    // another size gives another size unless it fitted both unchanged.
    const QPixmap* cached = GALLERY_CACHE.find(tile_path(tile));
    if (cached && cached->size() == tile_view_->grid().tile_image_size(tile)) {
      tile_view_->show_tile(tile, *cached);
    } else {
      missing.push_back(tile);
    }
  }
  std::vector<GalleryJob> rest;
  for (const std::size_t tile : missing) {
    GalleryJob job{tile, tile_path(tile)};
    if (!loader_ || !loader_->add_job(job)) rest.push_back(std::move(job));
  }
  if (!rest.empty()) start_loader(make_job_list(std::move(rest)));
}

void GalleryWindow::show_tile(int generation, std::size_t tile, const QPixmap& pixmap) {
  if (!showing(generation) || tile >= order_->size()) return;
  tile_view_->show_tile(tile, pixmap);
}

void GalleryWindow::scroll_units(int units) {
  if (!closed_) tile_view_->scroll_units(units);
}

void GalleryWindow::click_tile(std::size_t index) {
  if (refresh_waiting_ || index >= order_->size()) return;
  const std::string path = tile_path(index);
  path_label_->setText(readable_path(path));
  update_preview_label(preview_label_, path, QSize(PREVIEW_BOX, PREVIEW_BOX), preview_description_);
}

void GalleryWindow::double_click_tile(std::size_t index) {
  if (refresh_waiting_ || index >= order_->size()) return;
  open_with_default_application(tile_path(index));
}

void GalleryWindow::closeEvent(QCloseEvent* event) {
  closed_ = true;
  QWidget::closeEvent(event);
}

GalleryWindow* open_thumbnail_viewer(QWidget* master, std::vector<std::string> file_list) {
  if (file_list.empty()) return nullptr;
  return open_thumbnail_viewer(master, std::make_shared<const std::vector<std::string>>(std::move(file_list)));
}

GalleryWindow* open_thumbnail_viewer(QWidget* master, std::shared_ptr<const std::vector<std::string>> file_list) {
  if (!file_list || file_list->empty()) return nullptr;
  auto* window = new GalleryWindow(master, file_list->size());
  opened_galleries().emplace_back(window);
  window->read_items_in_background(std::move(file_list));
  bind_gallery_wheel(window);
  window->show();
  // Again a moment later: a window manager may frame the window only after it is mapped.
  QTimer::singleShot(0, window, [window] { fit_frame_to_screen(window); });
  QTimer::singleShot(500, window, [window] { fit_frame_to_screen(window); });
  QTimer::singleShot(GalleryWindow::FIRST_REFRESH_DELAY_MS, window, [window] { window->refresh(); });
  return window;
}

}  // namespace tandrel
