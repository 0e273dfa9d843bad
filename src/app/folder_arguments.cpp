/*
 * Sorts command-line arguments into absolute, normalised folder paths for the form's folder
 * entries, with a terminal line for each argument left out; apply_folder_arguments then copies
 * them into the form state.
 */
#include "app/folder_arguments.h"

#include <QByteArray>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace tandrel {
namespace {

std::string display(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path)).toStdString();
}

std::string absolute_folder(const std::string& argument) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(argument), ec);
  // If absolute() fails, the argument is kept as given and still normalised.
  if (ec) path = argument;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

FolderArguments sort_folder_arguments(const std::vector<std::string>& arguments) {
  FolderArguments result;
  for (const std::string& argument : arguments) {
    std::error_code ec;
    if (argument.empty() || !std::filesystem::is_directory(argument, ec)) {
      result.ignored_lines.push_back("フォルダではないため無視しました: " + display(argument));
      continue;
    }
    // Only folders already accepted count, so non-folders earlier on use up no slot.
    if (result.folders.size() >= static_cast<std::size_t>(FOLDER_ENTRY_COUNT)) {
      result.ignored_lines.push_back("検索フォルダは 5 つまでのため無視しました: " +
                                     display(argument));
      continue;
    }
    result.folders.push_back(absolute_folder(argument));
  }
  return result;
}

void apply_folder_arguments(const FolderArguments& arguments, FormState& state) {
  for (std::size_t i = 0; i < arguments.folders.size() && i < state.folders.size(); ++i)
    state.folders[i] = QFile::decodeName(QByteArray::fromStdString(arguments.folders[i]));
}

}  // namespace tandrel
