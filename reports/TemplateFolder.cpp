/*
 * Turns stored template names into files and files into names by comparing in UTF-16, where a
 * letter of either alphabet folds one unit to one unit. Names listed from disk are converted to
 * the stored encoding last, after sorting; lookups go the other way, first by exact path, then by
 * a folded scan of the folder. Directory scans report through error codes, so an unreadable folder
 * ends a loop instead of throwing.
 */
#include "reports/TemplateFolder.h"

#include <algorithm>
#include <system_error>

#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "platform/FileSystem.h"

namespace reports {

namespace {

// Case folding as the Windows file system compares names, for the letters template names
// use: Latin and Russian.
char16_t foldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  // Russian small letters lie 0x20 above their capitals: 0x430 becomes 0x410.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  // This block, with the small io, lies 0x50 above its capitals: 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

std::u16string folded(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) c = foldCase(c);
  return result;
}

std::u16string nameOf(const std::filesystem::path& path) { return platform::utf8ToUtf16(path.filename().string()); }

// The length test keeps the subtraction from wrapping on names shorter than the extension.
bool isXmlName(std::u16string_view name) { return name.size() >= 4 && folded(name.substr(name.size() - 4)) == u".XML"; }

}  // namespace

std::filesystem::path reportsFolder() { return std::filesystem::path(platform::dataRoot()) / "Data" / "Reports"; }

std::vector<std::string> listTemplates() {
  std::vector<std::u16string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(reportsFolder(), error), end; !error && it != end; it.increment(error)) {
    // A separate code, so an entry whose type cannot be read is skipped without ending the scan.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::u16string name = nameOf(it->path());
    if (isXmlName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    const std::u16string fa = folded(a), fb = folded(b);
    // Names equal but for case fall back to their raw order, so the list does not depend on
    // directory order.
    return fa != fb ? fa < fb : a < b;
  });
  std::vector<std::string> stored;
  stored.reserve(names.size());
  for (const std::u16string& name : names) stored.push_back(platform::utf16ToCp1251(name));
  return stored;
}

std::filesystem::path templatePath(std::string_view storedName) {
  const std::filesystem::path folder = reportsFolder();
  // A name carried in from elsewhere (an imported archive) may hold a folder, absolute or
  // climbing: only its file name counts, so nothing outside the reports folder is read.
  const std::size_t slash = storedName.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? storedName : storedName.substr(slash + 1);
  // An emptied name yields the folder path itself and skips the scan below.
  if (name == "." || name == "..") name = {};
  const std::filesystem::path exact = folder / platform::cp1251ToUtf8(name);
  std::error_code error;
  if (name.empty() || std::filesystem::exists(exact, error)) return exact;
  // Reached when the exact spelling is absent: "old\Default.XML" is cut to "Default.XML" and finds
  // "default.xml". Among several matches the first in directory order wins.
  const std::u16string wanted = folded(platform::cp1251ToUtf16(name));
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (folded(nameOf(it->path())) == wanted) return it->path();
  }
  return exact;
}

TTemplate openTemplate(std::string_view storedName) {
  // Checked here because templatePath would return the folder for an empty name.
  if (storedName.empty()) throw TTemplateMissing(reportsFolder().string(), TTemplateFault::NotChosen);
  return TTemplate::load(templatePath(storedName));
}

int installShippedTemplates() {
  // Without a data root the folder would land below the working folder.
  if (platform::dataRoot().empty()) return 0;
  const std::filesystem::path folder = reportsFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (isXmlName(nameOf(it->path()))) return 0;
  }
  // A scan that broke off cannot tell whether templates are present, so nothing is written.
  if (error) return 0;
  int written = 0;
  for (std::size_t i = 0; i < shippedTemplateCount; ++i) {
    const TShippedTemplate& shipped = shippedTemplates[i];
    const std::filesystem::path target = folder / shipped.name;
    if (std::filesystem::exists(target, error)) continue;
    // A failed save is left out of the count and the remaining templates are still tried.
    if (platform::saveFileAtomically(target, std::string_view(shipped.bytes, shipped.size))) ++written;
  }
  return written;
}

}  // namespace reports
