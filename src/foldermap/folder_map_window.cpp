/*
 * Builds the folder map window: a toolbar of zoom and save buttons above a FolderMapCanvas that
 * shares the window's layout. The total zoom is kept in current_zoom_, while the canvas only
 * receives relative factors through scale_positions. Row clicks go to the opener and saving goes
 * to the export, which gets the main window as owner. open_folder_map builds the model and layout
 * from a hit list and shows the window, which deletes itself on close.
 */
#include "foldermap/folder_map_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/constants.h"
#include "foldermap/folder_map_canvas.h"
#include "foldermap/folder_map_export.h"
#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_model.h"
#include "foldermap/folder_map_opener.h"
#include "ui/widget_style.h"
#include "ui/window_placement.h"

namespace tandrel {
namespace {

QPushButton* zoom_button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  style_flat_button(button, QStringLiteral("#444"), CLR_BLACK);
  return button;
}

}  // namespace

FolderMapWindow::FolderMapWindow(QWidget* owner, std::shared_ptr<const FolderMapLayout> layout)
    : QWidget(owner, Qt::Window), layout_(std::move(layout)), owner_(owner) {
  // After close the pointer returned by open_folder_map is no longer valid; the layout lives on
  // while an export worker holds it.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("folder_map_window"));
  setWindowTitle(QStringLiteral("PRO Folder Map"));
  resize_to_fit_screen(this, QSize(1100, 850));
  paint_background(this, CLR_BG);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_toolbar());
  canvas_ = new FolderMapCanvas(layout_, this);
  canvas_->setObjectName(QStringLiteral("folder_map_canvas"));
  // The layout row is mapped to its model folder and then to the path to open, which is "." for
  // the empty folder.
  canvas_->on_row_clicked = [this](std::size_t row) {
    // A failure to open is not handled further: the click simply does nothing.
    open_from_folder_map(layout_->model().open_path(layout_->folder(row)));
  };
  column->addWidget(canvas_, 1);
}

FolderMapWindow::~FolderMapWindow() = default;

QWidget* FolderMapWindow::build_toolbar() {
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("folder_map_toolbar"));
  paint_background(toolbar_, CLR_CARD);
  auto* row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(0);

  auto* zoom_label = new QLabel(QStringLiteral(" ZOOM: "), toolbar_);
  zoom_label->setFont(FONT_BOLD());
  zoom_label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; }").arg(CLR_TEXT, CLR_CARD));
  row->addWidget(zoom_label);

  zoom_in_btn_ = zoom_button(QStringLiteral(" ＋ 拡大 "), toolbar_);
  zoom_out_btn_ = zoom_button(QStringLiteral(" － 縮小 "), toolbar_);
  reset_btn_ = zoom_button(QStringLiteral(" RESET "), toolbar_);
  // The full-width "＋" and "－" come from a taller font than "RESET"; the three share one height.
  int zoom_height = 0;
  // The tallest size hint of the three is then applied to all of them.
  for (QPushButton* button : {zoom_in_btn_, zoom_out_btn_, reset_btn_})
    zoom_height = std::max(zoom_height, button->sizeHint().height());
  for (QPushButton* button : {zoom_in_btn_, zoom_out_btn_, reset_btn_})
    button->setFixedHeight(zoom_height);
  row->addWidget(zoom_in_btn_);
  row->addSpacing(2);
  row->addWidget(zoom_out_btn_);
  row->addSpacing(2);
  row->addWidget(reset_btn_);
  // The factors do not cancel out (1.2 x 0.8 = 0.96), which is why RESET divides by the
  // accumulated zoom instead of stepping back.
  connect(zoom_in_btn_, &QPushButton::clicked, this, [this] { change_zoom(1.2); });
  connect(zoom_out_btn_, &QPushButton::clicked, this, [this] { change_zoom(0.8); });
  connect(reset_btn_, &QPushButton::clicked, this, [this] { change_zoom(0); });

  save_btn_ = new QPushButton(QStringLiteral("📸 画像として保存"), toolbar_);
  style_flat_button(save_btn_, CLR_SUCCESS, CLR_BLACK);
  save_btn_->setFont(FONT_BOLD());
  row->addSpacing(20);
  row->addWidget(save_btn_);
  connect(save_btn_, &QPushButton::clicked, this, [this] { save_map_as_image(); });
  row->addStretch(1);
  return toolbar_;
}

void FolderMapWindow::change_zoom(double factor) {
  // 0 means reset, not a factor: after two zoom-ins current_zoom_ is 1.44, and scaling by 1/1.44
  // returns the positions to scale 1.
  if (factor == 0) {
    canvas_->scale_positions(1.0 / current_zoom_);
    current_zoom_ = 1.0;
  } else {
    canvas_->scale_positions(factor);
    current_zoom_ *= factor;
  }
}

// The export's dialogs belong to the main window, and the shared layout lets its worker outlive
// this window.
void FolderMapWindow::save_map_as_image() { tandrel::save_map_as_image(owner_, layout_); }

FolderMapWindow* open_folder_map(QWidget* owner, const std::vector<std::string>& file_list) {
  // No model is built for an empty list; any other list yields at least the folder of its first
  // hit.
  if (file_list.empty()) return nullptr;
  auto model = std::make_shared<const FolderMapModel>(file_list);
  auto layout = std::make_shared<const FolderMapLayout>(std::move(model));
  auto* window = new FolderMapWindow(owner, std::move(layout));
  window->show();
  return window;
}

}  // namespace tandrel
