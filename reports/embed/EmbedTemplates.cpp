// Build step: turns the program's own report templates (UTF-8 in the source tree) into
// Windows-1251 bytes built into the program. Fails the build when a template holds a
// character the code page lacks.
//   kestrova_embed_templates <output.cpp> <template.xml>...

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Cp1251.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.cpp template.xml...\n", argv[0]);
    return 2;
  }
  std::ostringstream out;
  out << "// Generated from templates/ at build time; do not edit.\n"
         "#include \"reports/TemplateFolder.h\"\n\nnamespace reports {\n\n"
         "const TShippedTemplate shippedTemplates[] = {\n";
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream utf8;
    utf8 << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    const std::string bytes = platform::utf8ToCp1251(utf8.str());
    if (platform::cp1251ToUtf8(bytes) != utf8.str()) {
      std::fprintf(stderr, "%s: a character has no Windows-1251 code\n", argv[i]);
      return 1;
    }
    out << "    {\"" << std::filesystem::path(argv[i]).filename().string() << "\", \"";
    for (unsigned char c : bytes) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out << octal;
    }
    out << "\", " << bytes.size() << "},\n";
  }
  out << "};\n\nconst std::size_t shippedTemplateCount = " << (argc - 2) << ";\n\n}  // namespace reports\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  return file ? 0 : 1;
}
