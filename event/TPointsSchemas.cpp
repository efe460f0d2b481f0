#include "event/TPointsSchemas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace {

constexpr const char* kFileName = "points.sc";

// Cut at a zero byte and turn line breaks into spaces: the name is one field of one line.
std::string cleanName(std::string name) {
  if (const auto zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
  std::replace(name.begin(), name.end(), '\r', ' ');
  std::replace(name.begin(), name.end(), '\n', ' ');
  return name;
}

// A schema line: the name up to its zero byte, then ",id" and ",points" fields. A field
// that does not scan gives id 0 or is left out; the line itself is always taken.
TPointsScheme parseSchemaLine(std::string_view line, std::size_t zero) {
  TPointsScheme schema;
  schema.name = std::string(line.substr(0, zero));
  const std::string_view rest = line.substr(zero + 1);
  int id = 0;
  if (platform::scanText(rest, ",%d", &id) == 1) schema.id = id;
  // The first comma belongs to the id; every later one starts a value.
  std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return schema;
  while ((comma = rest.find(',', comma + 1)) != std::string_view::npos) {
    float value = 0;
    // A value that overflows or reads as nan/inf is as damaged as one that does not scan.
    if (platform::scanText(rest.substr(comma), ",%f", &value) == 1 && std::isfinite(value))
      schema.points.push_back(value);
  }
  return schema;
}

}  // namespace

TPointsSchemas::TPointsSchemas(std::filesystem::path folder) : folder_(std::move(folder)) { loadSchemas(); }

void TPointsSchemas::loadSchemas() {
  lastId_ = 0;
  schemas_.clear();
  if (folder_.empty()) return;
  platform::TRecordReader reader;
  if (!reader.open(folder_ / kFileName)) return;
  std::string_view line;
  while (reader.next(line)) {
    // Only schema lines carry a zero byte, so a schema named "LASTID:5" stays a schema.
    const std::size_t zero = line.find('\0');
    if (zero == std::string_view::npos) {
      int value = 0;
      if (platform::scanText(line, "LASTID:%d", &value) == 1) lastId_ = std::max(lastId_, value);
      continue;  // anything else without a name is not a record of this file
    }
    TPointsScheme schema = parseSchemaLine(line, zero);
    // The counter never falls below an id in use, wherever the LASTID line stands.
    lastId_ = std::max(lastId_, schema.id);
    schemas_.push_back(std::move(schema));
  }
}

std::string TPointsSchemas::fileBytes() const {
  platform::TRecordWriter writer(platform::TLineEnd::Lf);
  writer.print("LASTID:%d\n", lastId_);
  for (const TPointsScheme& schema : schemas_) {
    std::string line = schema.name;
    line += '\0';
    platform::appendFormat(line, ",%d", schema.id);
    for (float value : schema.points) platform::appendFormat(line, ",%.2f", static_cast<double>(value));
    line += '\n';
    writer.write(line);
  }
  return writer.take();
}

bool TPointsSchemas::saveSchemas() const {
  if (folder_.empty()) return false;
  return platform::saveFileAtomically(folder_ / kFileName, fileBytes());
}

std::int32_t TPointsSchemas::nextId() const {
  if (lastId_ < std::numeric_limits<std::int32_t>::max()) return lastId_ + 1;
  // A damaged file left the counter at its end: take the smallest id nobody holds.
  std::set<std::int32_t> used;
  for (const TPointsScheme& schema : schemas_) used.insert(schema.id);
  std::int32_t id = 1;
  while (used.count(id)) ++id;
  return id;
}

void TPointsSchemas::addSchema(std::string name, std::vector<float> points) {
  const std::int32_t id = nextId();
  lastId_ = std::max(lastId_, id);
  schemas_.push_back(TPointsScheme{id, cleanName(std::move(name)), std::move(points)});
  saveSchemas();
}

void TPointsSchemas::updateSchema(TPointsScheme schema) {
  auto it = std::find_if(schemas_.begin(), schemas_.end(), [&](const TPointsScheme& s) { return s.id == schema.id; });
  if (it == schemas_.end()) return;
  it->name = cleanName(std::move(schema.name));
  it->points = std::move(schema.points);
  saveSchemas();
}

void TPointsSchemas::deleteSchema(std::int32_t id) {
  auto it = std::find_if(schemas_.begin(), schemas_.end(), [&](const TPointsScheme& s) { return s.id == id; });
  if (it == schemas_.end()) return;
  schemas_.erase(it);
  saveSchemas();
}

std::string TPointsSchemas::getSchemaName(std::int32_t index) const {
  if (index < 0) throw std::out_of_range("TPointsSchemas::getSchemaName");
  return schemas_.at(static_cast<std::size_t>(index)).name;
}

std::string TPointsSchemas::getSchemaPointsText(std::int32_t index) const {
  if (index < 0) throw std::out_of_range("TPointsSchemas::getSchemaPointsText");
  std::string text;
  for (float value : schemas_.at(static_cast<std::size_t>(index)).points) {
    if (!text.empty()) text += ',';
    text += formatPoints(value);
  }
  return text;
}

const TPointsScheme* TPointsSchemas::getSchema(std::int32_t index) const {
  if (index < 0 || index >= schemaCount()) return nullptr;
  return &schemas_[static_cast<std::size_t>(index)];
}

const TPointsScheme* TPointsSchemas::findSchema(std::int32_t id) const {
  auto it = std::find_if(schemas_.begin(), schemas_.end(), [&](const TPointsScheme& s) { return s.id == id; });
  return it == schemas_.end() ? nullptr : &*it;
}

float TPointsSchemas::pointsForPlace(std::int32_t schemaId, std::int32_t place) const {
  const TPointsScheme* schema = findSchema(schemaId);
  if (!schema || place < 0 || static_cast<std::size_t>(place) >= schema->points.size()) return 0;
  return schema->points[static_cast<std::size_t>(place)];
}

std::string formatPoints(float points) {
  const double x = points;  // widened exactly; x * 10 below is exact in double
  // Outside the 32-bit range (or nan, inf) the whole-number test cannot use an int.
  if (!std::isfinite(x)) return platform::formatText("%.2f", x);
  if (x >= -2147483648.0 && x < 2147483648.0) {
    const auto whole = static_cast<std::int32_t>(x);
    if (x == whole) return platform::formatText("%d", whole);
  } else if (std::trunc(x) == x) {
    return platform::formatText("%.0f", x);
  }
  const double tenfold = x * 10;
  if (std::trunc(tenfold) == tenfold) return platform::formatText("%.1f", x);
  return platform::formatText("%.2f", x);
}
