#pragma once
// Points schemas: named lists of championship points by finishing place, kept in the one
// file points.sc of the Data folder and shared by all events. Every event builds its own
// store from the file; each change rewrites the whole file at once (atomically), and the
// store never reads the file again. User-interface thread only.
//
// points.sc, LF line ends:
//   "LASTID:%d\n"                          the last id given
//   name "\0" ",%d" id {",%.2f" points} "\n"   one line per schema, in store order

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One schema, a value copied into and out of the schema dialogs.
struct TPointsScheme {
  std::int32_t id = 0;
  std::string name;           // Windows-1251; no zero byte, no line break
  std::vector<float> points;  // points[i] for place i + 1; may be empty
  bool operator==(const TPointsScheme&) const = default;
};

class TPointsSchemas {
 public:
  // Reads folder/points.sc. An empty folder names no file: the store then lives in memory only.
  explicit TPointsSchemas(std::filesystem::path folder);

  // Replaces the schemas and the last id from the file. A missing, unreadable or damaged
  // file never fails: what cannot be read is left out (an empty store at worst).
  void loadSchemas();
  // Rewrites the whole file; false (file unchanged) when it cannot be written.
  bool saveSchemas() const;

  // Appends a schema with the next id and saves. A zero byte ends the name; line breaks in
  // it become spaces, so the name cannot break the file's lines.
  void addSchema(std::string name, std::vector<float> points);
  // The first schema with the same id takes the name (cleaned as above) and points, and
  // the file is saved; an unknown id changes and saves nothing.
  void updateSchema(TPointsScheme schema);
  // Erases the first schema with the id, keeping the order of the rest, and saves; an
  // unknown id does nothing.
  void deleteSchema(std::int32_t id);

  std::int32_t schemaCount() const { return static_cast<std::int32_t>(schemas_.size()); }
  // Throw std::out_of_range for an index outside 0 .. count - 1.
  std::string getSchemaName(std::int32_t index) const;
  // The points by formatPoints joined by "," (empty for a schema without points).
  std::string getSchemaPointsText(std::int32_t index) const;
  // Null for an index outside the list. Lookups stay valid until a schema is added or deleted.
  const TPointsScheme* getSchema(std::int32_t index) const;
  // The first schema with the id; null when none.
  const TPointsScheme* findSchema(std::int32_t id) const;
  // The points of the first schema with the id for the place (0 = first); 0 for an unknown
  // id, a negative place or one past the schema's list.
  float pointsForPlace(std::int32_t schemaId, std::int32_t place) const;

  // The largest id ever given or read (never below 0); ids are not reused.
  std::int32_t lastId() const { return lastId_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The bytes saveSchemas writes.
  std::string fileBytes() const;

 private:
  std::int32_t nextId() const;

  std::filesystem::path folder_;
  std::vector<TPointsScheme> schemas_;
  std::int32_t lastId_ = 0;
};

// Points as text: "%d" when whole, "%.1f" when one decimal says it exactly, else "%.2f"
// (0.5 gives "0.5", a float one tenth "0.10", 12 "12"). Windows-1251 (plain ASCII).
std::string formatPoints(float points);
