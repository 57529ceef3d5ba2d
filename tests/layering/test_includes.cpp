// The layering of the product, read from every source and header of its
// folders as they stand: each include of a project header runs down the table
// of folders below (no folder includes one above it, no circle); model code
// includes no widget header, not even through a project header; and only
// platform/ includes Qt painting, SQLite, iconv or CUPS. A new include in the
// wrong direction fails here with the file, the line and the rule it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- the tables

// Each folder with the folders it may include (besides itself), measured from
// the includes of the code and matching the libraries each links.
struct TFolderRule {
  const char* Folder;
  std::vector<std::string> MayInclude;
  const char* Holds;
};

const std::vector<TFolderRule> kFolders = {
    {"platform/base", {}, "texts, numbers, dates, paths, streams, the registry store"},
    {"platform/data", {"platform/base"}, "datasets and table formats"},
    {"platform/draw", {"platform/base"}, "the canvas over QPainter"},
    {"platform/ui", {"platform/base", "platform/draw"}, "dialogs, controls, pictures, the session"},
    {"platform/print", {"platform/base", "platform/draw", "platform/ui"}, "printers and CUPS jobs"},
    {"common", {"platform/base", "platform/draw"}, "text helpers"},
    {"barcode", {"common", "platform/base", "platform/draw"}, "symbologies"},
    {"barcode/card", {"barcode", "common", "platform/base", "platform/draw", "platform/ui", "platform/print"},
     "the barcode card control"},
    {"cells", {"common", "platform/base", "platform/data", "platform/draw", "platform/ui"}, "the cell engine"},
    {"sheets", {"platform/base", "platform/data"}, "workbooks read and written"},
    {"label", {"barcode", "common", "platform/base", "platform/draw", "platform/ui"}, "the label objects"},
    {"label/design",
     {"label", "barcode", "common", "platform/base", "platform/data", "platform/draw", "platform/ui",
      "platform/print"},
     "the design surface"},
    {"app",
     {"label/design", "label", "sheets", "barcode", "common", "platform/base", "platform/data", "platform/draw",
      "platform/ui", "platform/print"},
     "the main program"},
    {"setup", {"barcode", "common", "platform/base", "platform/data", "platform/draw", "platform/ui"},
     "the installer and uninstaller"},
    {"setup/medium", {"setup", "platform/base", "platform/data", "platform/ui"},
     "the medium's build tools (the archive, the sample table, the program's icon)"},
    {"views",
     {"cells", "label/design", "label", "sheets", "common", "platform/base", "platform/data", "platform/draw",
      "platform/ui", "platform/print"},
     "table and report views"},
};

// Model code: objects, records, codecs, symbologies and cells. A path names a
// whole folder ("common/") or the files of one unit ("label/Baseunit.").
const std::vector<std::pair<const char*, const char*>> kModelCode = {
    {"common/", "text helpers"},
    {"barcode/", "symbologies"},
    {"cells/", "the cell engine"},
    {"label/Baseunit.", "the base of the label objects"},
    {"label/Bbar.", "barcode object"},
    {"label/Bbitmap.", "picture object"},
    {"label/Blabel.", "text object"},
    {"label/Bline.", "line object"},
    {"label/Bshape.", "shape object"},
    {"label/Unitkinds.", "the factory of objects"},
    {"label/Bucell.", "an object's cell entry"},
    {"label/Bupaint.", "an object's frame painted on our canvas"},
    {"label/Burecord.", "an object's record"},
    {"label/design/Bdfile.", "the label file"},
    {"label/design/Bdrecords.", "the bound table's records"},
    {"label/design/Bddata.", "the data binding"},
};

// Headers only platform/ includes: the rest draws on our canvas and reads our
// dataset. Qt headers are named as <QName>, <QtGui/QName> or <qname.h>.
const std::vector<std::pair<std::vector<std::string>, const char*>> kPlatformOnly = {
    {{"QPainter", "QPainterPath", "QPainterPathStroker", "QStylePainter", "QPaintEngine", "QPaintDevice",
      "QPagedPaintDevice", "QPdfWriter", "QPicture", "QPen", "QBrush", "QLinearGradient", "QRadialGradient",
      "QConicalGradient"},
     "Qt painting: draw on our canvas (platform/draw) or through platform/ui/pictures.h"},
    {{"QImage", "QImageWriter", "QPixmap", "QBitmap"}, "Qt pictures: our TBitmap, or platform/ui/pictures.h"},
    {{"QRawFont", "QGlyphRun", "QTextLayout", "QStaticText", "QFontMetrics", "QFontMetricsF"},
     "Qt glyphs and text layout: our canvas measures and draws texts"},
    {{"QtGui"}, "all of Qt painting at once"},
    {{"sqlite3.h", "sqlite3ext.h"}, "SQLite: our dataset (platform/data)"},
    {{"iconv.h"}, "iconv: our text conversions (platform/base/text.h)"},
    {{"cups/"}, "CUPS: our printer and jobs (platform/print)"},
};

// ---- reading the sources

const fs::path kSource = QUILLO_SOURCE_DIR;

struct TInclude {
  std::string Header;  // as written between the quotes or brackets
  int Line = 0;
};

struct TFile {
  std::string Path;    // relative to the source folder, '/'-separated
  std::string Folder;  // "platform/<room>" or the subsystem folder
  std::vector<TInclude> Includes;
};

const std::set<std::string>& ProductFolders() {
  static const std::set<std::string> folders = {"platform", "common", "barcode", "label", "app",
                                                "setup",    "cells",  "sheets",  "views"};
  return folders;
}

// The folder a project path stands in: a room of the table ("platform/ui",
// "label/design") or else its first part; empty when the path is not the
// product's.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return {};
  const std::string top = path.substr(0, slash);
  if (!ProductFolders().count(top)) return {};
  const auto second = path.find('/', slash + 1);
  if (second == std::string::npos) return top;
  const std::string room = path.substr(0, second);
  for (const TFolderRule& rule : kFolders)
    if (room == rule.Folder) return room;
  return top == "platform" ? room : top;
}

std::vector<TInclude> IncludesOf(const fs::path& file) {
  std::ifstream in(file);
  static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
  std::vector<TInclude> includes;
  std::string line;
  bool inComment = false;
  for (int n = 1; std::getline(in, line); ++n) {
    // Block comments are left out (an include written inside one is no include).
    std::string code;
    for (size_t i = 0; i < line.size();) {
      if (inComment) {
        const auto end = line.find("*/", i);
        if (end == std::string::npos) { i = line.size(); break; }
        inComment = false;
        i = end + 2;
      } else if (line.compare(i, 2, "/*") == 0) {
        inComment = true;
        i += 2;
      } else {
        code += line[i++];
      }
    }
    std::smatch m;
    if (std::regex_search(code, m, kInclude)) includes.push_back({m[1].str(), n});
  }
  return includes;
}

const std::vector<TFile>& Files() {
  static const std::vector<TFile> files = [] {
    std::vector<TFile> all;
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".c"};
    for (const std::string& top : ProductFolders()) {
      const fs::path root = kSource / top;
      if (!fs::is_directory(root)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !kExtensions.count(entry.path().extension().string())) continue;
        const std::string rel = fs::relative(entry.path(), kSource).generic_string();
        all.push_back({rel, FolderOf(rel), IncludesOf(entry.path())});
      }
    }
    std::sort(all.begin(), all.end(), [](const TFile& a, const TFile& b) { return a.Path < b.Path; });
    return all;
  }();
  return files;
}

const TFolderRule* RuleOf(const std::string& folder) {
  for (const TFolderRule& rule : kFolders)
    if (folder == rule.Folder) return &rule;
  return nullptr;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "nothing of the product" : out;
}

// The bare name of a Qt header: <QtGui/QPainter> and <qpainter.h> both give
// "qpainter".
std::string QtName(std::string header) {
  const auto slash = header.rfind('/');
  if (slash != std::string::npos && header.compare(0, 2, "Qt") == 0) header = header.substr(slash + 1);
  if (header.size() > 2 && header.compare(header.size() - 2, 2, ".h") == 0) header.resize(header.size() - 2);
  std::transform(header.begin(), header.end(), header.begin(), [](unsigned char c) { return std::tolower(c); });
  return header;
}

// The reason a header is platform/'s alone; null when anyone may include it.
const char* PlatformOnlyReason(const std::string& header) {
  for (const auto& [names, reason] : kPlatformOnly) {
    for (const std::string& name : names) {
      if (name.back() == '/') {
        if (header.compare(0, name.size(), name) == 0) return reason;
      } else if (name.find('.') != std::string::npos) {
        if (header == name) return reason;
      } else if (QtName(header) == QtName(name) && (header[0] == 'Q' || header[0] == 'q')) {
        return reason;
      }
    }
  }
  return nullptr;
}

// Qt's widget headers: the names in the QtWidgets include folder.
bool IsWidgetHeader(const std::string& header) {
  if (header.compare(0, 9, "QtWidgets") == 0) return true;
  static const std::vector<fs::path> dirs = [] {
    std::vector<fs::path> found;
    std::stringstream list(QUILLO_QT_WIDGETS_DIRS);
    for (std::string dir; std::getline(list, dir, '|');)
      if (fs::path(dir).filename() == "QtWidgets") found.push_back(dir);
    return found;
  }();
  for (const fs::path& dir : dirs)
    if (fs::exists(dir / header)) return true;
  return false;
}

bool IsModelCode(const std::string& path) {
  for (const auto& [prefix, what] : kModelCode)
    if (path.compare(0, std::string(prefix).size(), prefix) == 0) return true;
  return false;
}

const TFile* FileAt(const std::string& path) {
  for (const TFile& f : Files())
    if (f.Path == path) return &f;
  return nullptr;
}

// ---- the tests

TEST(Layering, TheSourcesAreReadAndQtsWidgetHeadersFound) {
  // Guards every test below from passing on nothing.
  size_t includes = 0;
  for (const TFile& f : Files()) includes += f.Includes.size();
  EXPECT_GT(Files().size(), 200u) << kSource;
  EXPECT_GT(includes, 1000u);
  EXPECT_TRUE(IsWidgetHeader("QWidget")) << QUILLO_QT_WIDGETS_DIRS;
  EXPECT_FALSE(IsWidgetHeader("QString"));
  EXPECT_FALSE(IsWidgetHeader("QPainter"));
  EXPECT_STREQ(PlatformOnlyReason("QtGui/QPainter"), PlatformOnlyReason("qpainter.h"));
  EXPECT_NE(PlatformOnlyReason("cups/ipp.h"), nullptr);
  EXPECT_EQ(PlatformOnlyReason("QIcon"), nullptr);
  EXPECT_EQ(PlatformOnlyReason("QPainter.cpp"), nullptr);
}

TEST(Layering, TheTableOfFoldersHasNoCircle) {
  // Depth-first through the allowed includes; a folder met again on the way
  // down closes a circle.
  std::map<std::string, int> state;  // 1 on the way, 2 done
  std::vector<std::string> path;
  std::string circle;
  auto visit = [&](auto&& self, const std::string& folder) -> void {
    if (!circle.empty() || state[folder] == 2) return;
    if (state[folder] == 1) {
      for (const std::string& f : path) circle += f + " -> ";
      circle += folder;
      return;
    }
    state[folder] = 1;
    path.push_back(folder);
    const TFolderRule* rule = RuleOf(folder);
    ASSERT_NE(rule, nullptr) << folder << " is named by the table but has no row";
    for (const std::string& below : rule->MayInclude) self(self, below);
    path.pop_back();
    state[folder] = 2;
  };
  for (const TFolderRule& rule : kFolders) visit(visit, rule.Folder);
  EXPECT_EQ(circle, "");
}

TEST(Layering, EverySourceStandsInAFolderOfTheTable) {
  for (const TFile& f : Files())
    EXPECT_NE(RuleOf(f.Folder), nullptr) << f.Path << ": a folder the table does not know; give it a row";
}

TEST(Layering, EveryIncludeOfTheProductRunsDownTheTable) {
  for (const TFile& f : Files()) {
    const TFolderRule* rule = RuleOf(f.Folder);
    if (!rule) continue;  // reported above
    for (const TInclude& inc : f.Includes) {
      const std::string to = FolderOf(inc.Header);
      if (to.empty() || to == f.Folder) continue;
      const bool allowed = std::find(rule->MayInclude.begin(), rule->MayInclude.end(), to) != rule->MayInclude.end();
      EXPECT_TRUE(allowed) << f.Path << ":" << inc.Line << ": includes \"" << inc.Header << "\" of " << to << ", but "
                           << f.Folder << " (" << rule->Holds << ") may include only " << Joined(rule->MayInclude);
    }
  }
}

TEST(Layering, ModelCodeIncludesNoWidgetHeaderNotEvenThroughAProjectHeader) {
  size_t model = 0;
  for (const TFile& f : Files()) {
    if (!IsModelCode(f.Path)) continue;
    ++model;
    // Breadth-first through the project headers it includes; the chain that
    // reaches a widget header is reported.
    std::map<std::string, std::string> chain = {{f.Path, f.Path}};
    std::vector<const TFile*> queue = {&f};
    for (size_t i = 0; i < queue.size(); ++i) {
      const TFile& at = *queue[i];
      for (const TInclude& inc : at.Includes) {
        if (IsWidgetHeader(inc.Header)) {
          ADD_FAILURE() << chain[at.Path] << ":" << inc.Line << ": includes the widget header <" << inc.Header
                        << ">; model code stays free of widgets";
          continue;
        }
        if (FolderOf(inc.Header).empty() || chain.count(inc.Header)) continue;
        const TFile* next = FileAt(inc.Header);
        if (!next) continue;
        chain[inc.Header] = chain[at.Path] + " -> " + inc.Header;
        queue.push_back(next);
      }
    }
  }
  EXPECT_GT(model, 50u) << "the model code's files were not found";
}

TEST(Layering, OnlyPlatformIncludesQtPaintingSqliteIconvOrCups) {
  for (const TFile& f : Files()) {
    if (f.Folder.compare(0, 9, "platform/") == 0) continue;
    for (const TInclude& inc : f.Includes) {
      if (const char* reason = PlatformOnlyReason(inc.Header))
        ADD_FAILURE() << f.Path << ":" << inc.Line << ": includes <" << inc.Header << ">, which only platform/ does ("
                      << reason << ")";
    }
  }
}

// Qt's printer classes ask CUPS on the thread that uses them, without a
// deadline (a print server that took the connection and stays silent holds
// that thread about a minute): the program prints through its own CUPS
// look-ups, asked aside, and Qt's PDF writer, and includes none of them.
TEST(Layering, NoSourceIncludesQtsPrinterClasses) {
  ASSERT_NE(FileAt("platform/print/qtprinter.cpp"), nullptr);
  for (const TFile& f : Files())
    for (const TInclude& inc : f.Includes)
      for (const char* name : {"qprinter", "qprinterinfo", "qprintdialog", "qpagesetupdialog", "qabstractprintdialog",
                               "qprintpreviewdialog", "qprintpreviewwidget", "qprintengine"})
        if (QtName(inc.Header) == name)
          ADD_FAILURE() << f.Path << ":" << inc.Line << ": includes <" << inc.Header << ">";
}

}  // namespace
