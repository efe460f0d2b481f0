/*
 * Builds the paths of the data tree, creates that tree from the top down and gives old event
 * folders new GUID names. File system errors go into error codes, so a failed step shows only in
 * the returned result.
 */
#include "app/TDataFolders.h"

#include <system_error>
#include <vector>

#include "platform/Guid.h"

namespace dataFolders {

std::filesystem::path dataFolder(const std::filesystem::path& root) { return root / "Data"; }

std::filesystem::path eventsFolder(const std::filesystem::path& root) { return dataFolder(root) / "Events"; }

std::filesystem::path defaultEventFolder(const std::filesystem::path& root) {
  return eventsFolder(root) / kDefaultEvent;
}

bool create(const std::filesystem::path& root) {
  std::error_code error;
  // The documents folder itself may be missing on a fresh system.
  std::filesystem::create_directories(root, error);
  // Parents come first, because create_directory makes a single level and fails when the folder
  // above is missing.
  for (const auto& folder : {dataFolder(root), eventsFolder(root), defaultEventFolder(root)}) {
    std::filesystem::create_directory(folder, error);
  }
  return std::filesystem::is_directory(defaultEventFolder(root), error);
}

int migrateEventFolders(const std::filesystem::path& eventsRoot) {
  std::error_code error;
  // Collected first and renamed after the walk, since renaming during it could make the iterator
  // skip an entry or meet it again.
  std::vector<std::filesystem::path> old;
  for (std::filesystem::directory_iterator it(eventsRoot, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || name == kDefaultEvent || platform::isGuidText(name)) continue;
    std::error_code kindError;
    // is_directory follows links, so a link to a folder needs the second test to be left alone.
    if (!it->is_directory(kindError) || it->is_symlink(kindError)) continue;
    old.push_back(it->path());
  }
  int renamed = 0;
  for (const auto& folder : old) {
    std::error_code renameError;
    std::filesystem::rename(folder, eventsRoot / platform::newGuidText(), renameError);
    if (!renameError) ++renamed;
  }
  return renamed;
}

}  // namespace dataFolders
