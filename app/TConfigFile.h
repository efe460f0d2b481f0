#pragma once
// config.ini of the Data folder: the folder of the event open last, the geometry of the main
// window and of the controls on its pages, the run window's show-sectors switch and the
// RMonitor serial port and baud rate. Record lines ("KEY:value", a zero byte, CR LF); the file
// is written whole and atomically, so a power cut leaves the previous file, never an empty
// one. No widget here: the main window maps the records onto its controls by name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TConfigWindow {
  std::string name;  // objectName
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// What saveConfig writes, in the order written.
struct TConfigSettings {
  std::string eventPath;  // UTF-8 path bytes
  int state = 0;          // main window: 0 normal, 1 minimised, 2 maximised
  TConfigWindow mainWindow;
  std::vector<TConfigWindow> controls;  // level-1 controls, then level-3 controls
  bool showSectors = false;
  std::string portName;  // Windows-1251, as typed
  std::string baudRate;
};

// What a read found. Window values keep the file's order and the name of the WINDOW record
// they follow; values before any WINDOW record are dropped.
struct TConfigContents {
  enum class TField { Left, Top, Width, Height, State };
  struct TWindowValue {
    std::string window;
    TField field;
    int value;
  };

  // No VERSION record, or one below 2: the event folders have the old layout.
  bool migrate = false;
  std::optional<std::string> eventPath;
  std::vector<TWindowValue> windowValues;
  std::optional<bool> showSectors;
  std::optional<std::string> portName;
  std::optional<std::string> baudRate;
};

class TConfigFile {
 public:
  static constexpr int kVersion = 2;

  static std::string bytes(const TConfigSettings& settings);
  // Replaces the file atomically; false (the old file kept) when it cannot be written.
  static bool save(const std::filesystem::path& file, const TConfigSettings& settings);

  static TConfigContents parse(std::string_view bytes);
  // Nothing (no migration either) when the file cannot be read.
  static std::optional<TConfigContents> read(const std::filesystem::path& file);
};
