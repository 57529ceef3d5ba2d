// quillo_mediumfiles: the files of the installation medium that the build
// does not produce as they are installed.
//   quillo_mediumfiles <database> <table> <source table> <label> <bound label> <icon> <icon prefix>
// Copies a table (a dBASE file, through the dataset layer) into a new SQLite
// database file under the given table name, so the sample data installs as one
// file beside the program; writes a copy of the label whose page block names
// that database (by its file name, found in the program folder) and table;
// and writes the program's icon as an .ico file and, for the icon theme, as
// <icon prefix>-<n>.png at each of the usual sizes. Paths are UTF-8.
#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/pictures.h"
#include "platform/data/dataset.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Setupfiles.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

void CopyTable(const std::string& utf8Database, const std::string& table, const std::string& utf8Source) {
  const fs::path source(utf8Source);
  TTable in;
  in.DatabaseName = Utf8ToGbk(source.parent_path().string());
  in.TableName = Utf8ToGbk(source.filename().string());
  in.Open();

  std::error_code ec;
  fs::remove(utf8Database, ec);
  SaveFileAtomically(utf8Database, "");  // an empty file is an empty SQLite database
  TTable out;
  out.DatabaseName = Utf8ToGbk(utf8Database);
  out.TableName = Utf8ToGbk(table);
  out.FieldDefs = in.FieldDefs;
  out.CreateTable();
  out.Open();
  for (in.First(); !in.Eof(); in.Next()) {
    out.Append();
    for (int i = 0; i < in.FieldCount(); ++i) {
      const TField* from = in.Fields(i);
      TField* to = out.FieldByName(from->FieldName);
      if (from->IsNull()) to->Clear();
      else if (from->DataType == ftDate || from->DataType == ftDateTime) to->SetAsDateTime(from->AsDateTime());
      else if (from->DataType == ftBoolean) to->SetAsBoolean(from->AsBoolean());
      else if (from->DataType == ftInteger || from->DataType == ftSmallint) to->SetAsInteger(from->AsLargeInt());
      else if (from->DataType == ftFloat) to->SetAsFloat(from->AsFloat());
      else to->SetAsString(from->AsString());
    }
    out.Post();
  }
}

// The label's page block names the database and table: the first
// DatabaseName and TableName lines, which come before any object record.
void BindLabel(const std::string& utf8Label, const std::string& utf8Bound, const std::string& gbkDatabase,
               const std::string& gbkTable) {
  std::string text = LoadFile(utf8Label);
  const size_t objects = text.find("\r\nUnitName=");
  auto replace = [&](const std::string& key, const std::string& value) {
    const std::string line = "\r\n" + key + "=";
    const size_t at = text.find(line);
    if (at == std::string::npos || at >= objects) throw TStreamError("the label has no " + key + " line");
    const size_t start = at + line.size();
    text.replace(start, text.find("\r\n", start) - start, value);
  };
  replace("DatabaseName", gbkDatabase);
  replace("TableName", gbkTable);
  SaveFileAtomically(utf8Bound, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: quillo_mediumfiles <database> <table> <source table> <label> <bound label> <icon> "
                         "<icon prefix>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  try {
    CopyTable(argv[1], argv[2], argv[3]);
    BindLabel(argv[4], argv[5], Utf8ToGbk(fs::path(argv[1]).filename().string()), Utf8ToGbk(argv[2]));
    // The main window's own icon.
    const QIcon icon = ToolIcon(TIconId::Barcode);
    if (!SaveIcon(icon, 48, argv[6], "ICO", false)) throw TStreamError(std::string("cannot write ") + argv[6]);
    for (int size : setupfiles::kIconSizes) {
      const std::string png = std::string(argv[7]) + "-" + std::to_string(size) + ".png";
      // Scaled to the exact size: a theme's folder holds icons of its size only.
      if (!SaveIcon(icon, size, png, "PNG", true)) throw TStreamError("cannot write " + png);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillo_mediumfiles: %s\n", GbkToUtf8(e.what()).c_str());
    return 1;
  }
  return 0;
}
