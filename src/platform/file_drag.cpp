#include "platform/file_drag.h"

#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QString>

namespace tandrel {

QByteArray file_uri_from_path(const std::string& path) {
  // QUrl::fromLocalFile would go through a QString, which cannot carry bytes that are not UTF-8.
  return QByteArray("file://") +
         QByteArray::fromStdString(path).toPercentEncoding(QByteArrayLiteral("/"));
}

std::unique_ptr<QMimeData> make_file_drag_data(const std::vector<std::string>& paths) {
  if (paths.empty()) return nullptr;
  QByteArray uri_list;
  QString text;
  for (const std::string& path : paths) {
    uri_list += file_uri_from_path(path);
    uri_list += "\r\n";
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QFile::decodeName(QByteArray::fromStdString(path));
  }
  auto data = std::make_unique<QMimeData>();
  // Set as raw bytes: setUrls would decode the URIs into QStrings on the way.
  data->setData(QStringLiteral("text/uri-list"), uri_list);
  data->setText(text);
  return data;
}

void drag_files_out(QObject* source, const std::vector<std::string>& paths,
                    const FileDragRunner& runner, const QPixmap& pixmap) {
  std::unique_ptr<QMimeData> data = make_file_drag_data(paths);
  if (!data) return;
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  if (runner) {
    runner(std::move(data), actions);
    return;
  }
  auto* drag = new QDrag(source);
  drag->setMimeData(data.release());
  if (!pixmap.isNull()) drag->setPixmap(pixmap);
  drag->exec(actions, Qt::CopyAction);
}

}  // namespace tandrel
