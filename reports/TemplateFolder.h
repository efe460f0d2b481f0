#pragma once
// Where report templates live: the reports folder below the data root, the list every print
// form offers and the lookup of a stored template name. Template names are stored in
// Windows-1251; file names on disk are UTF-8.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reports/TemplateReader.h"

namespace reports {

// The data root's Data/Reports folder.
std::filesystem::path reportsFolder();

// The "*.xml" files of the reports folder (the extension in any case), as stored names,
// sorted by name ignoring case; empty when the folder cannot be read.
std::vector<std::string> listTemplates();

// The file of a stored name in the reports folder, by its file name alone (a folder part,
// absolute or climbing, is dropped): the exact name when it exists, else a file whose name
// matches ignoring case (events from Windows store "Default.XML" for "default.xml"); else
// the exact path, which does not exist.
std::filesystem::path templatePath(std::string_view storedName);

// Loads the template of a stored name; throws TTemplateMissing naming the file looked for
// (NotChosen, with the reports folder, for an empty name).
TTemplate openTemplate(std::string_view storedName);

// The program's own templates, built in. Creates the reports folder when missing and, when
// it holds no "*.xml" file in any case, writes them there; never overwrites a file. Call as
// soon as the data root is known. Returns how many files were written.
int installShippedTemplates();

struct TShippedTemplate {
  const char* name;
  const char* bytes;  // Windows-1251
  std::size_t size;
};
// Generated at build time from templates/.
extern const TShippedTemplate shippedTemplates[];
extern const std::size_t shippedTemplateCount;

}  // namespace reports
