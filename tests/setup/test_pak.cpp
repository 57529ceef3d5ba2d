// Installer archives: extraction of archives built here byte by byte (good,
// truncated, malformed and hostile ones), the progress it reports, and the
// whole unpacking of an installation with its three archives.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <map>
#include <set>

#include "setup/Digest.h"
#include "setup/Pak.h"
#include "setup/Setupforms.h"
#include "setuphelpers.h"

using namespace setuptest;

// Each case checks both the verdict and the full contents of the target, because Damaged does not
// mean that nothing was written. A refused name (absolute, empty or with a parent component) loses
// only its own entry: z after it is still extracted. A name without NUL ends the reading, so a
// stays and c never appears.
TEST(PakArchive, ExtractsWhatTheFormatHoldsAndRefusesTheRest) {
  // The process id keeps two test runs on one machine from seeing each other's file.
  const std::string kAbsoluteEvil = "/tmp/quillo-pak-absolute-" + std::to_string(getpid()) + ".txt";
  // 25001 bytes make two full chunks and a rest of 5001, so both the repeated and the partial read
  // are taken.
  const std::string big = Bytes(25001, 3);  // over several 10000-byte chunks
  const std::string longName(119, 'n');
  struct Case {
    const char* what;
    std::string archive;
    // Extraction makes no folders of its own, so a case whose entry lies in sub has to list it
    // here; without it the entry is skipped and the result is still Extracted.
    std::vector<std::string> folders;         // created in the target first
    TPakResult result;
    // Keys are paths relative to the target, with slashes and in UTF-8, while the archive holds
    // names in GBK: the entry written through G() is expected under its UTF-8 name.
    std::map<std::string, std::string> files; // everything the target holds afterwards
  };
  // The size field decides between a quiet stop and damage. A size of -5 ends the archive like an
  // end entry, with Extracted. A size of 1000 over 10 bytes of data is Damaged, and the partly
  // read b must not stay behind.
  const Case cases[] = {
      {"empty archive", "", {}, TPakResult::Extracted, {}},
      {"shorter than a header", std::string(100, 'a'), {}, TPakResult::Extracted, {}},
      {"entries up to the last byte",
       PakEntry("a.txt", "alpha") + PakEntry("b.bin", std::string("\0\1\2", 3)) + PakEntry("big", big),
       {}, TPakResult::Extracted,
       {{"a.txt", "alpha"}, {"b.bin", std::string("\0\1\2", 3)}, {"big", big}}},
      {"an end entry in the middle stops", PakEntry("a", "1") + PakEnd() + PakEntry("c", "3"), {},
       TPakResult::Extracted, {{"a", "1"}}},
      {"a negative size stops", PakEntry("a", "1") + PakEntrySized("c", "333", -5) + PakEntry("d", "4"), {},
       TPakResult::Extracted, {{"a", "1"}}},
      {"a 119-byte name", PakEntry(longName, "long"), {}, TPakResult::Extracted, {{longName, "long"}}},
      {"GBK name", PakEntry(G("名片1.tag"), "card"), {}, TPakResult::Extracted, {{"名片1.tag", "card"}}},
      {"a folder the name implies is not created", PakEntry("sub\\x.txt", "x") + PakEntry("y.txt", "y"), {},
       TPakResult::Extracted, {{"y.txt", "y"}}},
      {"backslash reads as slash", PakEntry("sub\\x.txt", "x"), {"sub"}, TPakResult::Extracted,
       {{"sub/x.txt", "x"}}},
      {"data ends inside an entry", PakEntry("a", "1") + PakEntrySized("b", std::string(10, 'b'), 1000), {},
       TPakResult::Damaged, {{"a", "1"}}},
      {"a size far beyond the data", PakEntrySized("big", "xyz", 0x7fffffff), {}, TPakResult::Damaged, {}},
      {"a name without NUL", PakEntry("a", "1") + PakEntry("bad", "2", true) + PakEntry("c", "3"), {},
       TPakResult::Damaged, {{"a", "1"}}},
      {"an absolute name", PakEntry(kAbsoluteEvil, "evil") + PakEntry("z", "z"), {}, TPakResult::Damaged,
       {{"z", "z"}}},
      {"a parent component", PakEntry("../evil.txt", "e") + PakEntry("z", "z"), {}, TPakResult::Damaged,
       {{"z", "z"}}},
      {"a parent component further in", PakEntry("sub/../../evil.txt", "e"), {"sub"}, TPakResult::Damaged, {}},
      {"a parent component with backslashes", PakEntry("..\\evil.txt", "e"), {}, TPakResult::Damaged, {}},
      {"an empty name", PakEntry("", "data") + PakEntry("z", "z"), {}, TPakResult::Damaged, {{"z", "z"}}},
      {"dots inside a name are a name", PakEntry("a..b", "ok"), {}, TPakResult::Extracted, {{"a..b", "ok"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    const fs::path dest = tmp.Path() / "dest";
    fs::create_directories(dest);
    for (const std::string& f : c.folders) fs::create_directories(dest / f);
    WriteFile(tmp.Path() / "a.pak", c.archive);
    TPakExtractor extractor;
    EXPECT_EQ(extractor.ExtractPak(tmp.Gbk("a.pak"), Utf8ToGbk(dest.string())), c.result);
    EXPECT_EQ(FilesBelow(dest), c.files);
    // Nothing appeared beside the target folder.
    std::set<std::string> around;
    for (const auto& e : fs::directory_iterator(tmp.Path())) around.insert(e.path().filename().string());
    EXPECT_EQ(around, (std::set<std::string>{"a.pak", "dest"}));
    // The absolute path lies outside the temporary folder, so neither of the listings above would
    // show it.
    EXPECT_FALSE(Exists(kAbsoluteEvil));
  }
}

TEST(PakArchive, ReplacesTargetsWithoutWritingThroughLinks) {
  TTempDir tmp;
  const fs::path dest = tmp.Path() / "dest";
  fs::create_directories(dest);
  // The old text is longer than the new, so overwriting in place without cutting the file would
  // leave a tail that the comparison with "new" catches.
  WriteFile(dest / "old.txt", "the previous contents, longer than the new");
  WriteFile(tmp.Path() / "outside.txt", "outside");
  fs::create_symlink(tmp.Path() / "outside.txt", dest / "link.txt");
  WriteFile(tmp.Path() / "a.pak", PakEntry("old.txt", "new") + PakEntry("link.txt", "through?"));
  TPakExtractor extractor;
  EXPECT_EQ(extractor.ExtractPak(tmp.Gbk("a.pak"), Utf8ToGbk(dest.string())), TPakResult::Extracted);
  EXPECT_EQ(ReadFile(dest / "old.txt"), "new");
  // This has to be asked separately: reading link.txt gives the same text whether the link was
  // replaced by a file or written through.
  EXPECT_FALSE(fs::is_symlink(dest / "link.txt"));
  EXPECT_EQ(ReadFile(dest / "link.txt"), "through?");
  EXPECT_EQ(ReadFile(tmp.Path() / "outside.txt"), "outside");
}

// A folder inside the destination that is a link is not followed: entries
// below it are skipped, whether the link is the first or a later component.
TEST(PakArchive, AFolderThatIsALinkIsNotFollowed) {
  TTempDir tmp;
  const fs::path dest = tmp.Path() / "dest";
  const fs::path outside = tmp.Path() / "outside";
  fs::create_directories(dest / "real" / "deeper");
  // The folder deeper also exists behind the link. Otherwise sub\deeper\x.txt would be skipped
  // merely for its missing folder, and the case would prove nothing about links.
  fs::create_directories(outside / "deeper");
  WriteFile(outside / "victim.txt", "kept");
  fs::create_symlink(outside, dest / "sub");
  fs::create_symlink(outside, dest / "real" / "inner");
  WriteFile(tmp.Path() / "a.pak", PakEntry("sub\\victim.txt", "overwritten?") + PakEntry("sub/new.txt", "new?") +
                                      PakEntry("sub\\deeper\\x.txt", "x?") + PakEntry("real/inner/y.txt", "y?") +
                                      PakEntry("real\\deeper\\ok.txt", "ok"));
  TPakExtractor extractor;
  // Entries skipped because of a link are not damage, unlike names with a parent component: the
  // result stays Extracted, and ok.txt, the last entry, is still written.
  EXPECT_EQ(extractor.ExtractPak(tmp.Gbk("a.pak"), Utf8ToGbk(dest.string())), TPakResult::Extracted);
  EXPECT_EQ(ReadFile(outside / "victim.txt"), "kept");
  // Comparing the whole map also rules out new.txt, deeper/x.txt and inner/y.txt, which would
  // appear here if either link were followed.
  EXPECT_EQ(FilesBelow(outside), (std::map<std::string, std::string>{{"victim.txt", "kept"}}));
  EXPECT_EQ(ReadFile(dest / "real" / "deeper" / "ok.txt"), "ok");
  EXPECT_TRUE(fs::is_symlink(dest / "sub"));
  // The destination itself may be reached through a link: it is the folder asked for.
  fs::create_symlink(dest, tmp.Path() / "alias");
  WriteFile(tmp.Path() / "b.pak", PakEntry("through-alias.txt", "here"));
  EXPECT_EQ(extractor.ExtractPak(tmp.Gbk("b.pak"), tmp.Gbk("alias")), TPakResult::Extracted);
  EXPECT_EQ(ReadFile(dest / "through-alias.txt"), "here");
}

TEST(PakArchive, ProgramsAreMadeExecutable) {
  TTempDir tmp;
  // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
  // as part of the escape. Of the three entries one begins with the ELF mark, one with a #! line
  // and the last with neither.
  WriteFile(tmp.Path() / "a.pak", PakEntry("Quillo", std::string("\x7f" "ELF\2\1\1", 7) + Bytes(20000, 1)) +
                                      PakEntry("run.sh", "#!/bin/sh\necho\n") + PakEntry("help.hlp", "Topic=1\r\n"));
  TPakExtractor extractor;
  ASSERT_EQ(extractor.ExtractPak(tmp.Gbk("a.pak"), tmp.Gbk()), TPakResult::Extracted);
  EXPECT_EQ(ModeOf(tmp.Path() / "Quillo"), 0755u);
  EXPECT_EQ(ModeOf(tmp.Path() / "run.sh"), 0755u);
  // Only the execute bits are compared for the help file; its read and write bits are not part of
  // the rule.
  EXPECT_EQ(ModeOf(tmp.Path() / "help.hlp") & 0111, 0u);
}

TEST(PakArchive, ProgressBarFillsOnceTheArchiveIsRead) {
  struct Case {
    const char* what;
    std::string archive;
    bool full;     // the bar ends full (PnBar width - 4)
    bool counted;  // the bytes counted are the archive's length
  };
  const Case cases[] = {
      {"ends at its last byte", PakEntry("a", Bytes(3000, 1)) + PakEntry("b", Bytes(50, 2)), true, true},
      {"ends with an end entry", PakEntry("a", Bytes(3000, 1)) + PakEnd(), true, true},
      {"claims more than it holds", PakEntrySized("a", Bytes(100, 1), 100000), true, false},  // held at full
      {"empty", "", false, true},
  };
  // One dialog serves all cases, so each archive has to reset what the one before it left. The
  // empty archive comes last for that: its total is 0 and its bar must be back at width 0 after a
  // case that ended full.
  TFrmCopyFile dialog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    WriteFile(tmp.Path() / "a.pak", c.archive);
    TPakExtractor extractor(&dialog);
    extractor.ExtractPak(tmp.Gbk("a.pak"), tmp.Gbk());
    EXPECT_EQ(dialog.ProgressTotal, static_cast<int64_t>(c.archive.size()));
    // An entry that claims 100000 bytes but holds 100 makes the count differ from the archive's
    // length, so for that case only the bar's width is checked, which must not pass the full mark.
    if (c.counted) {
      EXPECT_EQ(dialog.ProgressDone, dialog.ProgressTotal);
    }
    EXPECT_EQ(dialog.Bar->width(), c.full ? dialog.PnBar->width() - 4 : 0);
    EXPECT_FALSE(dialog.PnBar->isVisible());  // hidden after each archive
  }
}

TEST(Unpacking, CopiesTheMainArchiveAndExtractsAllThree) {
  const std::string program = std::string("\x7f" "ELF", 4) + Bytes(12000, 9);
  const std::string system = PakEntry("odbcjt32.dll", "driver");
  const std::string engine = PakEntry("IDAPI.CFG", "aliases");
  const std::string programs = PakEntry("Quillo", program) + PakEntry("Remova", "uninstaller");
  // The system and engine archives travel as ordinary entries of the main one. They are unpacked
  // into their own folders and must not remain in the installation folder, which is why
  // programFiles does not list them.
  const std::string full = programs + PakEntry("help.hlp", "help") + PakEntry("WinSys.pak", system) +
                           PakEntry("BDE.pak", engine);
  struct Case {
    const char* what;
    std::string mainAt;  // below the source folder; "" none
    std::string archive;
    bool inPlace = false;        // the installer runs from the installation folder
    bool engineParentMissing = false;
    // 1 is a completed unpacking, 2 a failed one that leaves nothing installed. A missing inner
    // archive or a missing parent of the engine folder still gives 1, with the map concerned left
    // empty.
    int result;
    std::map<std::string, std::string> installed, system, engine;
  };
  const std::map<std::string, std::string> programFiles = {
      {"Quillo", program}, {"Remova", "uninstaller"}, {"help.hlp", "help"}};
  const Case cases[] = {
      {"beside the installer", "Setup.pak", full, false, false, 1, programFiles,
       {{"odbcjt32.dll", "driver"}}, {{"IDAPI.CFG", "aliases"}}},
      {"in the BarCode folder, any case", "barcode/SETUP.PAK", full, false, false, 1, programFiles,
       {{"odbcjt32.dll", "driver"}}, {{"IDAPI.CFG", "aliases"}}},
      {"no main archive", "", full, false, false, 2, {}, {}, {}},
      {"no inner archives", "Setup.pak", programs + PakEntry("help.hlp", "help"), false, false, 1,
       programFiles, {}, {}},
      // Checked whole before anything is written: nothing of it is installed.
      {"a damaged main archive", "Setup.pak", programs + PakEntry("help.hlp", "help") + PakEntrySized("x", "1", 50),
       false, false, 2, {}, {}, {}},
      {"a main archive without the uninstaller", "Setup.pak", PakEntry("Quillo", program), false, false, 2, {}, {},
       {}},
      {"a damaged inner archive", "Setup.pak", programs + PakEntry("BDE.pak", engine.substr(0, 100)), false, false,
       2, {}, {}, {}},
      {"engine folder and its parent missing", "Setup.pak", full, false, true, 1, programFiles,
       {{"odbcjt32.dll", "driver"}}, {}},
      {"run from the installation folder", "Setup.pak", full, true, false, 1, programFiles,
       {{"odbcjt32.dll", "driver"}}, {{"IDAPI.CFG", "aliases"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    const fs::path install = tmp.Path() / "inst";
    const fs::path source = c.inPlace ? install : tmp.Path() / "src";
    const fs::path engineDir = c.engineParentMissing ? tmp.Path() / "none" / "BDE" : tmp.Path() / "common" / "BDE";
    // Only the parent is made here; the BDE folder itself is left for UnpackAll to create.
    if (!c.engineParentMissing) fs::create_directories(engineDir.parent_path());
    fs::create_directories(source);
    if (!c.mainAt.empty()) {
      WriteFile(source / c.mainAt, c.archive);
      // The archive is read-only, as on a real medium, so unpacking cannot count on being able to
      // write to it or to a copy that inherits its mode.
      fs::permissions(source / c.mainAt, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // The fields are filled by position. The source folder carries a trailing slash and the others
    // do not.
    TUnpackFolders folders{tmp.Gbk("win"), tmp.Gbk("sys"), tmp.Gbk("common"), Utf8ToGbk(source.string() + "/"),
                           Utf8ToGbk(install.string()), Utf8ToGbk(engineDir.string())};
    EXPECT_EQ(UnpackAll(folders), c.result);
    // A failed unpacking leaves no folder it created.
    EXPECT_EQ(fs::is_directory(install), c.result == 1 || c.inPlace);
    std::map<std::string, std::string> installed = FilesBelow(install);
    // The record of what was installed, each file with its digest.
    const std::string record = installed["Remova.sha256"];
    // Looking up the record above adds an empty entry when there is none, as after a failed
    // unpacking. Erasing it in either case lets the map be compared with the expected files alone.
    installed.erase("Remova.sha256");
    // Each line is searched for by itself, so the order of the record is not fixed, but its form
    // is: digest, one blank, the full path in GBK, CR LF.
    for (const auto& [name, data] : c.installed)
      EXPECT_NE(record.find(DigestOf(data) + " " + Utf8ToGbk((install / name).string()) + "\r\n"), std::string::npos)
          << name;
    if (c.inPlace) {
      // The medium's archive stays where it was.
      EXPECT_EQ(installed["Setup.pak"], c.archive);
      installed.erase("Setup.pak");
    }
    EXPECT_EQ(installed, c.installed);
    EXPECT_EQ(FilesBelow(tmp.Path() / "sys"), c.system);
    EXPECT_EQ(FilesBelow(engineDir), c.engine);
    // With the parent missing, the engine files are left out and the parent must not be created
    // for them.
    if (c.engineParentMissing) {
      EXPECT_FALSE(Exists(engineDir.parent_path()));
    }
    if (!c.mainAt.empty() && !c.inPlace) {
      EXPECT_EQ(ReadFile(source / c.mainAt), c.archive);
    }
    if (c.installed.count("Quillo")) {
      EXPECT_EQ(ModeOf(install / "Quillo"), 0755u);
    }
  }
}

TEST(Unpacking, ReportsEachStepToTheDialog) {
  struct TSpy : TUnpackView {
    std::vector<std::string> steps;
    void ShowPreparing() override { steps.push_back("preparing"); }
    void HidePreparing() override { steps.push_back("hide preparing"); }
    void StartProgress(int64_t) override { steps.push_back("start"); }
    void HideProgress() override { steps.push_back("hide"); }
  } spy;
  TTempDir tmp;
  WriteFile(tmp.Path() / "src" / "Setup.pak", PakEntry("Quillo", "q") + PakEntry("Remova", "r") +
                                                  PakEntry("WinSys.pak", PakEntry("x.dll", "x")));
  TUnpackFolders folders{tmp.Gbk("win"), tmp.Gbk("sys"), tmp.Gbk("win"), tmp.Gbk("src") + "/", tmp.Gbk("inst"),
                         tmp.Gbk("bde")};
  EXPECT_EQ(UnpackAll(folders, &spy), 1);
  // Preparing is shown and hidden once, before any progress. Then each archive extracted gives one
  // start and hide pair: two here, for Setup.pak and WinSys.pak, since there is no BDE.pak.
  EXPECT_EQ(spy.steps, (std::vector<std::string>{"preparing", "hide preparing", "start", "hide", "start", "hide"}));
  std::map<std::string, std::string> installed = FilesBelow(tmp.Path() / "inst");
  installed.erase("Remova.sha256");
  EXPECT_EQ(installed, (std::map<std::string, std::string>{{"Quillo", "q"}, {"Remova", "r"}}));
  EXPECT_EQ(ReadFile(tmp.Path() / "sys" / "x.dll"), "x");
}

TEST(Unpacking, AMainArchiveThatCannotBeCopiedIsAFailure) {
  // The installation folder cannot be made (a file stands where its parent
  // should be), so nothing can be unpacked: that is no installation.
  TTempDir tmp;
  WriteFile(tmp.Path() / "src" / "Setup.pak", PakEntry("Quillo", "q") + PakEntry("Remova", "r"));
  // A plain file in place of the parent folder makes creation fail even for root, which a folder
  // without write permission would not.
  WriteFile(tmp.Path() / "file", "in the way");
  TUnpackFolders folders{tmp.Gbk("win"), tmp.Gbk("sys"), tmp.Gbk("win"), tmp.Gbk("src") + "/", tmp.Gbk("file/inst"),
                         tmp.Gbk("bde")};
  EXPECT_EQ(UnpackAll(folders), 2);
  EXPECT_EQ(ReadFile(tmp.Path() / "file"), "in the way");
}
