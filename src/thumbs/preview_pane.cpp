#include "thumbs/preview_pane.h"

#include "core/constants.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "search/picture_file.h"
#include "thumbs/preview_cache.h"
#include "thumbs/preview_description.h"
#include "thumbs/preview_texts.h"
#include "thumbs/thumbnail_engine.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <atomic>
#include <deque>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace tandrel {
namespace {

std::atomic<int> loads_in_flight{0};

// The one request that can still be applied; older ones are stale by definition. Main thread
// only; never destroyed, because it holds a QPixmap.
struct CurrentRequest {
  std::uint64_t id = 0;
  QPointer<QLabel> label;
  std::string path;
  QPixmap tile;  // the gallery tile shown as placeholder, if any
  QPointer<PreviewDescriptionView> description;
};
CurrentRequest& current() {
  static auto* request = new CurrentRequest;
  return *request;
}

bool is_current(std::uint64_t id) { return current_preview_task_id.load() == id; }

// The words read with a preview, for the next time PREVIEW_CACHE serves that preview: a cached
// picture then shows its line at once, without reading the file again. Bounded by count (a
// description is at most a few hundred bytes); the oldest go first. Main thread only; never
// destroyed, because it holds QStrings.
class DescriptionCache {
 public:
  static constexpr std::size_t MAX_ENTRIES = 4096;
  const std::optional<QString>* find(const std::string& path) const {
    const auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : &found->second;
  }
  void store(const std::string& path, std::optional<QString> text) {
    if (entries_.insert_or_assign(path, std::move(text)).second) order_.push_back(path);
    while (order_.size() > MAX_ENTRIES) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  std::unordered_map<std::string, std::optional<QString>> entries_;
  std::deque<std::string> order_;
};
DescriptionCache& descriptions() {
  static auto* cache = new DescriptionCache;
  return *cache;
}

constexpr const char* OVERLAY_PROPERTY = "tandrel_overlay_text";
constexpr const char* CLICK_FILTER_NAME = "tandrel_preview_click";

void style_label(QLabel* label, const char* text_colour) {
  label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                           .arg(QLatin1String(CLR_BG), QLatin1String(text_colour)));
}

void show_image(QLabel* label, const QPixmap& pixmap) {
  label->setProperty(OVERLAY_PROPERTY, QString());
  label->setPixmap(pixmap);
}

// The tile with the loading text over its middle; the canvas grows when the text is wider.
QPixmap tile_with_text(const QPixmap& tile, const QString& text, const QFont& font) {
  const QSize text_size = QFontMetrics(font).size(0, text);
  const QSize canvas = tile.size().expandedTo(text_size + QSize(8, 4));
  QPixmap out(canvas);
  out.fill(QColor(QLatin1String(CLR_BG)));
  QPainter painter(&out);
  painter.drawPixmap((canvas.width() - tile.width()) / 2, (canvas.height() - tile.height()) / 2, tile);
  painter.setFont(font);
  painter.setPen(QColor(QLatin1String(CLR_WHITE)));
  painter.drawText(QRect(QPoint(0, 0), canvas), Qt::AlignCenter, text);
  return out;
}

class ClickFilter final : public QObject {
 public:
  ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {
    setObjectName(QLatin1String(CLICK_FILTER_NAME));
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && action_) {
      action_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

void apply_task(std::uint64_t id, const QImage& image) {
  if (!is_current(id)) return;
  const QPixmap pixmap = QPixmap::fromImage(image);
  auto& request = current();
  if (!PREVIEW_CACHE.contains(request.path)) PREVIEW_CACHE.store(request.path, pixmap);
  if (request.label) show_image(request.label, pixmap);
  request.tile = QPixmap();
}

void failure_task(std::uint64_t id) {
  auto& request = current();
  if (!is_current(id) || !request.label) return;
  QLabel* label = request.label;
  style_label(label, CLR_GRAY);
  label->setProperty(OVERLAY_PROPERTY, QString());
  label->setText(PREVIEW_FAILED_HEADING + preview_failure_reason(request.path));
}

void description_task(std::uint64_t id, const std::optional<std::string>& text) {
  if (!is_current(id)) return;
  auto& request = current();
  std::optional<QString> shown;
  if (text) shown = QString::fromUtf8(*text);
  descriptions().store(request.path, shown);
  if (request.description) request.description->show_description(shown);
}

void clear_task(std::uint64_t id) {
  auto& request = current();
  if (!is_current(id) || !request.label) return;
  show_image(request.label, request.tile);
}

// The debug line of a failed load; a failure of that write is ignored. Any thread.
void log_load_error(const char* what) {
  try {
    log(std::string("Preview Load Error: ") + what);
  } catch (...) {
  }
}

// What one load worker does: the picture's words (read first: they are quick, and the line is
// then in place before the picture), then the preview image.
struct LoadWork {
  bool image = true;
  bool tile_shown = false;
  bool description = false;
};

void load_step(std::uint64_t id, std::string path, QSize size, LoadWork work) {
  try {
    if (!is_current(id)) return;
    if (work.description) {
      std::optional<std::string> text = picture_file_description(path);
      post_ui_task([id, text = std::move(text)] { description_task(id, text); });
    }
    if (!work.image || !is_current(id)) return;
    const bool tile_shown = work.tile_shown;
    QImage image = get_universal_thumbnail(path, size);
    if (!image.isNull()) {
      post_ui_task([id, image = std::move(image)] { apply_task(id, image); });
    } else if (!tile_shown) {
      post_ui_task([id] { failure_task(id); });
    } else {
      post_ui_task([id] { clear_task(id); });
    }
  } catch (const std::exception& e) {
    log_load_error(e.what());
  } catch (...) {
    log_load_error("unknown error");
  }
}

bool fail_thread_starts = false;  // main thread; tests only

// Throws std::system_error when the system has no thread to give.
void start_load_thread(std::uint64_t id, const std::string& path, QSize size, LoadWork work) {
  if (fail_thread_starts)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread start refused");
  std::thread([id, path, size, work] {
    load_step(id, path, size, work);
    --loads_in_flight;
  }).detach();
}

// Starts a load worker; a worker that cannot start leaves the request as a failed load.
void start_load(std::uint64_t id, const std::string& path, QSize size, LoadWork work) {
  ++loads_in_flight;
  try {
    start_load_thread(id, path, size, work);
  } catch (const std::exception& e) {
    // A load that cannot start is a preview that could not be made, never an error that
    // escapes into the caller's click handler.
    --loads_in_flight;
    log_load_error(e.what());
    if (!work.image) return;
    if (work.tile_shown) clear_task(id);
    else failure_task(id);
  }
}

}  // namespace

void update_preview_label(QLabel* target_label, const std::string& file_path, QSize size,
                          PreviewDescriptionView* description) {
  const std::uint64_t id = ++current_preview_task_id;
  auto& request = current();
  request = CurrentRequest{id, target_label, file_path, QPixmap(), description};
  if (description) description->show_description(std::nullopt);
  if (!target_label) return;

  if (const QPixmap* cached = PREVIEW_CACHE.find(file_path)) {
    style_label(target_label, CLR_WHITE);
    show_image(target_label, *cached);
    if (!description) return;
    if (const std::optional<QString>* words = descriptions().find(file_path))
      description->show_description(*words);
    else
      start_load(id, file_path, size, LoadWork{false, false, true});
    return;
  }

  style_label(target_label, CLR_WHITE);
  target_label->setAlignment(Qt::AlignCenter);
  if (const QPixmap* tile = GALLERY_CACHE.find(file_path)) {
    request.tile = *tile;
    target_label->setPixmap(tile_with_text(*tile, PREVIEW_LOADING_TEXT, target_label->font()));
    target_label->setProperty(OVERLAY_PROPERTY, PREVIEW_LOADING_TEXT);
  } else {
    target_label->setProperty(OVERLAY_PROPERTY, QString());
    target_label->setText(PREVIEW_LOADING_TEXT);
  }
  if (target_label->isVisible()) target_label->repaint();

  delete target_label->findChild<QObject*>(QLatin1String(CLICK_FILTER_NAME),
                                           Qt::FindDirectChildrenOnly);
  target_label->unsetCursor();

  start_load(id, file_path, size, LoadWork{true, !request.tile.isNull(), description != nullptr});
}

void fail_preview_thread_starts_for_testing(bool fail) { fail_thread_starts = fail; }

void set_preview_click_action(QLabel* label, std::function<void()> action) {
  if (!label) return;
  delete label->findChild<QObject*>(QLatin1String(CLICK_FILTER_NAME), Qt::FindDirectChildrenOnly);
  label->installEventFilter(new ClickFilter(label, std::move(action)));
}

bool has_preview_click_action(const QLabel* label) {
  return label &&
         label->findChild<QObject*>(QLatin1String(CLICK_FILTER_NAME), Qt::FindDirectChildrenOnly);
}

int preview_loads_in_flight() { return loads_in_flight.load(); }

}  // namespace tandrel
