#pragma once
// The folders below the data root: Data, Data/Events, Data/Events/Default, and the renaming of
// event folders of the old layout. Paths are UTF-8. No widget here.

#include <filesystem>

namespace dataFolders {

// The Default event's folder name below the events folder.
inline constexpr const char* kDefaultEvent = "Default";

std::filesystem::path dataFolder(const std::filesystem::path& root);
std::filesystem::path eventsFolder(const std::filesystem::path& root);
std::filesystem::path defaultEventFolder(const std::filesystem::path& root);

// Creates the data root itself and the three folders (existing ones are fine). False when the
// Default event's folder is not there afterwards.
bool create(const std::filesystem::path& root);

// Gives every folder of the events folder a new GUID name, except "Default", hidden folders
// and folders whose name is a GUID already (so running it twice, or on a half-migrated tree,
// renames nothing more). Plain files stay as they are. A rename that fails is passed over.
// Returns how many folders were renamed.
int migrateEventFolders(const std::filesystem::path& eventsRoot);

}  // namespace dataFolders
