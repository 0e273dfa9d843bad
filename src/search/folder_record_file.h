#pragma once
// The records of past walks on disk, one file per search folder under
// $XDG_CACHE_HOME/tandrel/folder-records (else ~/.cache/tandrel/folder-records), so that the next
// run of the program starts from them. A file that is not ours, not a plain file, damaged or
// written for another folder or user is ignored and later replaced. Together they stay under
// a byte budget: the least recently used go first. Any thread; one call at a time per key.

#include "search/folder_record.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tandrel {

inline constexpr uint64_t FOLDER_RECORDS_DISK_BUDGET = uint64_t(1) << 30;

// The folder that holds the files; empty when no cache folder is known.
std::string folder_record_directory();

// The record of `key` (see record_key_for) from its own file, or from the file of a folder it
// lies inside; null when there is none to trust.
std::shared_ptr<const FolderRecord> load_folder_record(const std::string& key);

// Writes `record` as the file of `key`, atomically, then removes the least recently used files
// beyond `budget` bytes. False when nothing was written.
bool save_folder_record(const std::string& key, const FolderRecord& record,
                        uint64_t budget = FOLDER_RECORDS_DISK_BUDGET);

// Hands `record` to the writer thread, which saves it as save_folder_record does once the
// records handed over before it are written; returns at once. Where it goes is settled here,
// on the calling thread: the writer never reads the environment, which others may be changing.
void save_folder_record_soon(const std::string& key, std::shared_ptr<const FolderRecord> record);

// Returns once every record handed to save_folder_record_soon is written (or failed to be).
void wait_for_folder_record_writes();

// Marks the file of `key` as just used, for the budget's order.
void touch_folder_record(const std::string& key);

}  // namespace tandrel
