/*
 * Exports event folders to zip archives and imports archives back, on real files inside a TempDir.
 * An import goes in stages: inspect judges an archive against the events folder without writing
 * there, and its TArchiveContents is then handed to extract, which places the files, or to unpack,
 * whose result can be weighed and discarded. Archives come from exportFolder or from makeZip, and
 * some have their bytes altered afterwards so that they declare or hold something false. Besides
 * return values, the tests compare the names and bytes left on disk, because a refused import must
 * leave the events folder as it was.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "app/TImportPlan.h"
#include "app/TRaceArchive.h"
#include "platform/FileSystem.h"
#include "tests/TempDir.h"
#include "tests/app/FolderInstants.h"
#include "tests/app/MakeZip.h"

namespace fs = std::filesystem;

namespace {

// Serves both as the event folder's name and as the prefix of the entry names, so inspect has to
// find it in the archive and return it unchanged as folderName.
const std::string kGuid = "{9A0B1C2D-3E4F-5061-7283-94A5B6C7D8E9}";

using Entry = ZipEntry;

// The outcome of readFile is not passed on, so a caller notices a failed read only through the
// bytes it compares.
std::string read(const fs::path& file) {
  std::string bytes;
  platform::readFile(file, bytes);
  return bytes;
}

// Collects what the command prints to its standard output. The callers append 2>&1, so a tool's
// complaint ends up in the compared text and appears in the failure message.
std::string run(const std::string& command) {
  std::string out;
  // The unique_ptr closes the pipe with pclose on return. If popen fails the pointer is null, the
  // loop does not run, the deleter is not called and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// Every path below root, as text relative to it.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(fs::relative(entry.path(), root));
  // A directory iterator promises no order, so the paths are sorted to make them comparable with a
  // fixed list. Folders are in the list as well as files.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

TEST(RaceArchive, ExportThenImportGivesTheSameFiles) {
  TempDir temp;
  const fs::path folder = temp.path() / "events" / kGuid;
  fs::create_directories(folder / "sub");
  // The contents hold zero bytes and bytes above 0x7F, which must survive the round trip. The
  // length 12 for default.reg counts nine characters of text, the zero byte, CR and LF; without it
  // the string would end at the zero.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"default.evt", "EVENT:\xCA\xF3\xE1\xEE\xEA" + std::string(1, '\0') + "\r\n"},
      {"default.reg", std::string("CLASS:1,x\0\r\n", 12)},
      {"00000005.run", std::string(100000, 'h')},
      // More than one piece of the reader.
      {"00000006.run", std::string(raceArchive::kPiece * 2 + 17, 'r')}};
  for (const auto& [name, bytes] : files) ASSERT_TRUE(platform::saveFileAtomically(folder / name, bytes));
  std::ofstream(folder / "sub" / "inner.txt") << "a sub-folder is no part of an event";

  const fs::path archive = temp.path() / "race.sr";
  std::string error;
  ASSERT_TRUE(raceArchive::exportFolder(folder, archive, error)) << error;

  // zipinfo, a reader independent of the program, shows the names as stored: the folder's own
  // entry ends in a slash, the files follow a backslash and are sorted by name. Nothing of "sub"
  // may appear.
  const std::string listing = run("zipinfo -1 '" + archive.string() + "' 2>&1");
  EXPECT_EQ(listing, kGuid + "/\n" + kGuid + "\\00000005.run\n" + kGuid + "\\00000006.run\n" + kGuid +
                         "\\default.evt\n" + kGuid + "\\default.reg\n");
  // unzip -t unpacks each entry in memory and compares its CRC, so this covers the stored data
  // where the listing covers just the names.
  EXPECT_NE(run("unzip -t '" + archive.string() + "' 2>&1").find("No errors detected"), std::string::npos);

  // The import goes to a different events folder, so whatever is found there can only have come
  // out of the archive.
  const fs::path events = temp.path() / "elsewhere";
  fs::create_directories(events);
  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
  ASSERT_TRUE(contents.ok) << contents.error;
  EXPECT_EQ(contents.folderName, kGuid);
  // The result counts files: the archive has five entries, but the folder's own entry is not among
  // the 4.
  EXPECT_EQ(raceArchive::extract(archive, contents, events), 4);
  for (const auto& [name, bytes] : files) EXPECT_EQ(read(events / kGuid / name), bytes) << name;
  EXPECT_EQ(tree(events), (std::vector<std::string>{kGuid, kGuid + "/00000005.run", kGuid + "/00000006.run",
                                                    kGuid + "/default.evt", kGuid + "/default.reg"}));
}

// The folder name has to be worked out from the file names when no entry stands for the folder
// itself, and both separators must be understood, even mixed within one archive.
TEST(RaceArchive, SlashNamesAndArchivesWithoutADirectoryEntryImport) {
  TempDir temp;
  for (const bool withDirectory : {false, true}) {
    const fs::path archive = temp.path() / "a.sr";
    std::vector<Entry> entries;
    if (withDirectory) entries.push_back({kGuid + "/", std::nullopt});
    entries.push_back({kGuid + "/default.evt", "EVENT:a"});
    entries.push_back({kGuid + "\\default.reg", "REG"});
    makeZip(archive, entries);
    // to_string turns the flag into 0 or 1, giving "events0" and "events1", so the second round
    // does not import over the files of the first.
    const fs::path events = temp.path() / ("events" + std::to_string(withDirectory));
    fs::create_directories(events);
    const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
    ASSERT_TRUE(contents.ok) << contents.error;
    EXPECT_EQ(raceArchive::extract(archive, contents, events), 2);
    EXPECT_EQ(read(events / kGuid / "default.evt"), "EVENT:a");
    EXPECT_EQ(read(events / kGuid / "default.reg"), "REG");
  }
}

// A single bad entry condemns the whole archive: inspect has to refuse it with a message, and
// nothing may be written, not even the entries that are harmless by themselves.
TEST(RaceArchive, HostileArchivesAreRefusedWhole) {
  TempDir temp;
  // The events folder lies one level down inside "deep" so that an escape can be seen. Both "../x"
  // from events and "..\..\x" from the event folder would land in "deep", whose contents are
  // compared at the end.
  const fs::path events = temp.path() / "deep" / "events";
  fs::create_directories(events);
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  const std::string g = kGuid;
  // The two names of "one file twice" differ only in the separator, so duplicates must be compared
  // after the separators are made alike. The literals are split after \x85 and \xAF because the
  // following "b" is a hexadecimal digit and would otherwise become part of the escape. The long
  // names have 256 bytes.
  const std::vector<Case> cases = {
      {"parent", {{"../x", "evil"}}},
      {"absolute", {{"/abs/x", "evil"}}},
      {"climbing", {{g + "/", std::nullopt}, {g + "\\..\\..\\x", "evil"}}},
      {"sub-folder", {{g + "/", std::nullopt}, {g + "\\sub\\x", "evil"}}},
      {"two folders", {{g + "\\default.evt", "a"}, {"other\\default.evt", "b"}}},
      {"two folder entries", {{g + "/", std::nullopt}, {"other/", std::nullopt}}},
      {"folder entry and other files", {{g + "/", std::nullopt}, {"other\\default.evt", "b"}}},
      {"dot folder", {{".\\default.evt", "a"}}},
      {"dot-dot folder entry", {{"../", std::nullopt}}},
      {"bare file", {{"default.evt", "a"}}},
      {"empty", {}},
      // Names that would pass the path checks and misbehave later: hidden from the race list,
      // breaking a settings record, naming a Windows drive, unreadable in any list.
      {"hidden folder", {{".hidden/", std::nullopt}, {".hidden\\default.evt", "a"}}},
      {"hidden folder without its entry", {{".x\\default.evt", "a"}}},
      {"line break in the folder", {{"a\nb\\default.evt", "a"}}},
      {"drive prefix", {{"C:\\default.evt", "a"}}},
      {"drive folder entry", {{"c:/", std::nullopt}}},
      {"not UTF-8", {{"\xCF\xF0\xE8\xE7\\default.evt", "a"}}},
      {"C1 control",
       {{"a\xC2\x85"
         "b\\default.evt",
         "a"}}},
      {"overlong slash",
       {{"a\xC0\xAF"
         "b\\default.evt",
         "a"}}},
      {"DEL", {{g + "\\a\x7F", "a"}}},
      {"hidden file", {{g + "/", std::nullopt}, {g + "\\.default.evt", "a"}}},
      {"tab in a file name", {{g + "\\a\tb", "a"}}},
      {"one file twice", {{g + "\\default.evt", "a"}, {g + "/default.evt", "b"}}},
      {"folder name over the limit", {{std::string(256, 'f') + "/", std::nullopt}}},
      {"file name over the limit", {{g + "\\" + std::string(256, 'n'), "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = temp.path() / "hostile.sr";
    makeZip(archive, c.entries);
    const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
    EXPECT_FALSE(contents.ok);
    EXPECT_FALSE(contents.error.empty());
    // The refused contents are passed on deliberately: extract must place nothing by itself,
    // whether or not its caller looked at ok.
    EXPECT_EQ(raceArchive::extract(archive, contents, events), 0);
  }
  // Not a zip, and a zip cut short.
  std::ofstream(temp.path() / "text.sr") << "just text, no archive";
  // A zip keeps its central directory and end record at the end of the file, so the first half of
  // a good archive has lost the table that names its entries.
  makeZip(temp.path() / "whole.sr", {{g + "/", std::nullopt}, {g + "\\default.evt", std::string(5000, 'e')}});
  const std::string whole = read(temp.path() / "whole.sr");
  ASSERT_TRUE(platform::saveFileAtomically(temp.path() / "cut.sr", whole.substr(0, whole.size() / 2)));
  // The last name was never created, so a file that cannot be opened has to be reported in the
  // same way as one with bad contents.
  for (const char* name : {"text.sr", "cut.sr", "missing.sr"}) {
    const raceArchive::TArchiveContents contents = raceArchive::inspect(temp.path() / name, events);
    EXPECT_FALSE(contents.ok) << name;
    EXPECT_FALSE(contents.error.empty()) << name;
  }
  EXPECT_TRUE(fs::is_empty(events));
  // Looks one level above the events folder, where a climbing entry from the table would have left
  // its "x".
  EXPECT_EQ(tree(temp.path() / "deep"), std::vector<std::string>{"events"});
}

namespace {

// The archive of kGuid with the bytes of default.evt damaged (its CRC no longer matches).
fs::path damagedArchive(const fs::path& folder) {
  const fs::path archive = folder / "crc.sr";
  makeZip(archive, {{kGuid + "/", std::nullopt},
                    {kGuid + "\\default.evt", "NEW EVENT DATA 0123456789"},
                    {kGuid + "\\default.reg", "NEW REG"}});
  // The damage is done to the raw bytes of the zip, which works only while makeZip stores this
  // text uncompressed; the search below fails the test if it does not.
  std::string bytes = read(archive);
  const std::size_t at = bytes.find("NEW EVENT DATA");
  // EXPECT is used because the function returns a value, and gtest's ASSERT macros can only leave
  // functions returning void.
  EXPECT_NE(at, std::string::npos);
  // "NEW " takes four characters, so offset 4 is the first letter of EVENT and the text becomes
  // "NEW XVENT DATA". The length stays the same and the headers stay valid; only the CRC
  // disagrees.
  bytes[at + 4] = 'X';
  EXPECT_TRUE(platform::saveFileAtomically(archive, bytes));
  return archive;
}

}  // namespace

TEST(RaceArchive, ACrcErrorNeverMixesOldAndNewFilesOfAnEvent) {
  TempDir temp;
  const fs::path events = temp.path() / "events";
  fs::create_directories(events / kGuid);
  ASSERT_TRUE(platform::saveFileAtomically(events / kGuid / "default.evt", "OLD EVENT"));
  ASSERT_TRUE(platform::saveFileAtomically(events / kGuid / "default.reg", "OLD REG"));
  const fs::path archive = damagedArchive(temp.path());

  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
  // inspect accepts the archive, since the damage shows only once the entry's data is read. That
  // is why unpack needs its own way of reporting files it could not use.
  ASSERT_TRUE(contents.ok) << contents.error;
  raceArchive::TUnpacked unpacked = raceArchive::unpack(archive, contents, events / kGuid);
  EXPECT_EQ(unpacked.leftOut, std::vector<std::string>{"default.evt"});
  // default.reg is intact and counted as ready, yet placing it beside the old default.evt would
  // join two different events.
  EXPECT_EQ(unpacked.readyCount(), 1u);
  // Over the old event: all or nothing.
  EXPECT_FALSE(unpacked.worthPlacing(false));
  unpacked.discard();
  // Zero even though one file was readable: with an event already stored in the folder, an
  // incomplete set is not placed at all.
  EXPECT_EQ(raceArchive::extract(archive, contents, events), 0);
  EXPECT_EQ(read(events / kGuid / "default.evt"), "OLD EVENT");
  EXPECT_EQ(read(events / kGuid / "default.reg"), "OLD REG");
  EXPECT_EQ(tree(events), (std::vector<std::string>{kGuid, kGuid + "/default.evt", kGuid + "/default.reg"}));

  // Into a new folder: what could be read, without its temporary files.
  fs::remove_all(events / kGuid);
  // With no old event to mix with, the one readable file is worth having, so the same archive now
  // yields 1.
  EXPECT_EQ(raceArchive::extract(archive, contents, events), 1);
  EXPECT_EQ(tree(events), (std::vector<std::string>{kGuid, kGuid + "/default.reg"}));
}

// Sizes, method and number of entries come from the archive's own headers. inspect judges them
// against the limits first, and unpack later checks that the data keeps to what was declared.
TEST(RaceArchive, WhatAnEntryDeclaresIsCheckedBeforeAnythingIsWritten) {
  TempDir temp;
  const fs::path events = temp.path() / "events";
  fs::create_directories(events);
  const fs::path archive = temp.path() / "a.sr";
  const std::string evt = kGuid + "\\default.evt";
  // Builds a fresh archive for each call, with an event file that really holds 100 bytes, and then
  // overwrites one header field, so that changes from earlier calls do not add up.
  auto crafted = [&](ZipField field, std::uint32_t value) {
    makeZip(archive, {{kGuid + "/", std::nullopt}, {evt, std::string(100, 'e')}, {kGuid + "\\default.reg", "R"}});
    std::string bytes = read(archive);
    setZipField(bytes, evt, field, value);
    EXPECT_TRUE(platform::saveFileAtomically(archive, bytes));
  };
  raceArchive::TArchiveLimits limits;
  // The limits are passed in, which lets the test pretend a nearly full disk without depending on
  // the real one.
  limits.freeBytes = 1000;

  // 3 GiB declared: never unpacked, whatever the disk holds.
  crafted(ZipField::UncompressedSize, 0xC0000000u);
  raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events, raceArchive::TArchiveLimits{});
  EXPECT_FALSE(contents.ok);
  EXPECT_EQ(contents.refusal, raceArchive::TRefusal::TooLarge);
  // 600 bytes on a disk with 1000 free, then 2000.
  crafted(ZipField::UncompressedSize, 600);
  EXPECT_TRUE(raceArchive::inspect(archive, events, limits).ok);
  // The 600 declared bytes, which fitted into 1000, are now more than the disk has free; the
  // reason given must be NoSpace and not TooLarge.
  limits.freeBytes = 500;
  EXPECT_EQ(raceArchive::inspect(archive, events, limits).refusal, raceArchive::TRefusal::NoSpace);
  // A method libzip cannot read (97, WavPack).
  crafted(ZipField::Method, 97);
  contents = raceArchive::inspect(archive, events, raceArchive::TArchiveLimits{});
  EXPECT_FALSE(contents.ok);
  EXPECT_EQ(contents.refusal, raceArchive::TRefusal::Unsupported);
  EXPECT_TRUE(fs::is_empty(events));

  // More files than any event holds.
  std::vector<Entry> many = {{kGuid + "/", std::nullopt}};
  // The loop runs up to and including kMostFiles, so it adds one file too many. The folder's entry
  // is not counted: after the pop_back below exactly kMostFiles files remain beside it and the
  // archive is accepted.
  for (std::size_t i = 0; i <= raceArchive::kMostFiles; ++i) many.push_back({kGuid + "\\" + std::to_string(i), ""});
  makeZip(archive, many);
  EXPECT_EQ(raceArchive::inspect(archive, events).refusal, raceArchive::TRefusal::TooLarge);
  many.pop_back();
  makeZip(archive, many);
  EXPECT_TRUE(raceArchive::inspect(archive, events).ok);

  // An entry holding more than it declares passes the check and is left out when read.
  for (const std::uint32_t declared : {10u, 99u, 101u}) {
    SCOPED_TRACE(declared);
    // The entry holds 100 bytes, so 10 and 99 declare too little and 101 one byte too much. Each
    // mismatch must leave the file out, however small it is.
    crafted(ZipField::UncompressedSize, declared);
    contents = raceArchive::inspect(archive, events, raceArchive::TArchiveLimits{});
    ASSERT_TRUE(contents.ok) << contents.error;
    fs::create_directories(events / kGuid);
    raceArchive::TUnpacked unpacked = raceArchive::unpack(archive, contents, events / kGuid);
    EXPECT_EQ(unpacked.leftOut, std::vector<std::string>{"default.evt"});
    unpacked.discard();
    EXPECT_TRUE(fs::is_empty(events / kGuid));
  }
}

TEST(RaceArchive, NamesUpToTheFileSystemsLimitImport) {
  TempDir temp;
  const fs::path events = temp.path() / "events";
  fs::create_directories(events);
  // The limit is asked of the file system that holds the events folder, so the test uses the
  // longest name that can really be created there.
  const std::size_t longest = platform::longestFileName(events);
  const std::string folder(longest, 'F');
  const std::string file(longest, 'n');
  const fs::path archive = temp.path() / "long.sr";
  makeZip(archive, {{folder + "/", std::nullopt}, {folder + "\\" + file, "long"}, {folder + "\\a", "short"}});
  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
  ASSERT_TRUE(contents.ok) << contents.error;
  EXPECT_EQ(raceArchive::extract(archive, contents, events), 2);
  EXPECT_EQ(read(events / folder / file), "long");
  EXPECT_EQ(read(events / folder / "a"), "short");

  // A path too long as a whole: the events folder's own path counts.
  raceArchive::TArchiveLimits limits;
  // The longest path is the events folder, a separator, the folder name, a separator and the file
  // name; the final 1 puts the limit one short of it. With a 20-byte events path and 255-byte
  // names the path has 532 bytes and the limit is 531. Raising it by one makes the path just fit.
  limits.longestPath = events.native().size() + 1 + folder.size() + 1 + longest - 1;
  EXPECT_FALSE(raceArchive::inspect(archive, events, limits).ok);
  limits.longestPath += 1;
  EXPECT_TRUE(raceArchive::inspect(archive, events, limits).ok);
}

TEST(RaceArchive, ExportingIntoTheEventFolderLeavesTheArchiveItselfOut) {
  TempDir temp;
  const fs::path folder = temp.path() / kGuid;
  fs::create_directories(folder);
  ASSERT_TRUE(platform::saveFileAtomically(folder / "default.evt", "EVENT:x"));
  // Reached through another path to the same folder, too.
  fs::create_directory_symlink(folder, temp.path() / "link");
  std::string error;
  // The first export finds no archive in the folder, the second finds the one just written, and
  // the third names that same file through the link. Comparing paths as text would miss the last
  // case and pack the old archive into the new one.
  for (const fs::path& archive : {folder / "race.sr", folder / "race.sr", temp.path() / "link" / "race.sr"}) {
    ASSERT_TRUE(raceArchive::exportFolder(folder, archive, error)) << error;
    EXPECT_EQ(run("zipinfo -1 '" + archive.string() + "' 2>&1"), kGuid + "/\n" + kGuid + "\\default.evt\n");
  }
}

TEST(RaceArchive, AnArchiveThatCannotBeWrittenIsReportedAndNotLeftBehind) {
  TempDir temp;
  fs::create_directories(temp.path() / "E");
  std::ofstream(temp.path() / "E" / "default.evt") << "x";
  std::string error;
  EXPECT_FALSE(raceArchive::exportFolder(temp.path() / "E", temp.path() / "no such folder" / "a.sr", error));
  EXPECT_FALSE(error.empty());
  // The missing parent folder is not created on the way to the failure either.
  EXPECT_FALSE(fs::exists(temp.path() / "no such folder"));
}

// An archive imported over a stored race: the folder as a program killed at any instant of
// placing the files leaves it opens as the old race or as the archive's, never an event file
// beside another event's hits files.
TEST(RaceArchive, AnImportKilledAtAnyInstantOverAStoredRaceOpensAsTheOldOrTheNewRace) {
  TempDir temp;
  const fs::path events = temp.path() / "events";
  const fs::path folder = events / kGuid;
  fs::create_directories(folder);
  // Each shared file differs between the two sets and 00000006.run exists in just one, so any
  // mixture equals neither set.
  const TFiles oldFiles = {{"default.evt", "OLD EVENT"}, {"default.reg", "OLD REG"}, {"00000005.run", "OLD LOG"}};
  putFiles(folder, oldFiles);
  const TFiles newFiles = {{"default.evt", "NEW EVENT"},
                           {"default.reg", "NEW REG"},
                           {"00000005.run", "NEW LOG"},
                           {"00000006.run", "ANOTHER LOG"}};
  std::vector<Entry> entries = {{kGuid + "/", std::nullopt}};
  for (const auto& [name, bytes] : newFiles) entries.push_back({kGuid + "\\" + name, bytes});
  const fs::path archive = temp.path() / "race.sr";
  makeZip(archive, entries);
  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, events);
  ASSERT_TRUE(contents.ok) << contents.error;

  std::vector<TFiles> instants;
  {
    // Gathers the folder's states while extract runs. They are copied out before the block ends,
    // since the recorder does not outlive it.
    CrashInstants crash(folder);
    EXPECT_EQ(raceArchive::extract(archive, contents, events), 4);
    instants = crash.instants();
  }
  EXPECT_EQ(filesOf(folder), newFiles);
  int olds = 0;
  int news = 0;
  for (std::size_t i = 0; i < instants.size(); ++i) {
    SCOPED_TRACE(i);
    putFiles(folder, instants[i]);
    // Stands for the tidying of a folder after an interrupted import: whatever the instant left,
    // the result must be exactly one of the two complete sets.
    importPlan::tidyFolder(folder);
    const TFiles opened = filesOf(folder);
    EXPECT_TRUE(opened == oldFiles || opened == newFiles);
    (opened == newFiles ? news : olds) += 1;
  }
  // Both outcomes have to occur. If all the instants opened as one race, the recording would have
  // missed the moment of the switch and the loop would prove little.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}
