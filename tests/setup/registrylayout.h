// The registry store's layout after an installation: every key, value name,
// type and value the installer writes, and a check of the store against it.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "setup/Setupmodel.h"
#include "setuphelpers.h"

namespace setuptest {

// One registry key and the values it must hold, texts and integers apart because each kind is
// checked against its own registry type. A row lists the complete set of value names directly
// under its key, since ExpectLayout also fails on a name that is not listed.
struct TWant {
  HKEY root;
  // Path below root with a leading backslash; ExpectLayout passes it unchanged to RegRead and
  // RegValueNames.
  std::string key;
  // Name and text pairs, each expected as rdString. Digits belong here too when they are stored as
  // text, such as LEVEL "7" or UseCount "15".
  std::vector<std::pair<std::string, std::string>> strings;
  // Name and integer pairs, expected as rdInteger. The default lets a row with texts only leave
  // this part out.
  std::vector<std::pair<std::string, int32_t>> numbers = {};
};

// The registry layout an installation into `i` writes.
inline std::vector<TWant> Layout(const TInstallSettings& s) {
  // Common prefix of the driver, system and repository keys; S + "\\DRIVERS\\DBASE\\INIT" gives
  // one full key path.
  const std::string S = "\\Software\\Borland\\Database Engine\\Settings";
  // These references only shorten the table. The rows hold strings of their own, so the result
  // stays valid after s is gone.
  const std::string& i = s.InstallDir;
  const std::string& b = s.BDEDir;
  // Values that depend on the installation are built from s, so one table serves any target
  // folder. With InstallDir "/a/Quillo" the DefaultIcon row expects "/a/Quillo/Quillo", and the
  // open command is that path followed by "%1" in quotes. A value added to the installer needs its
  // entry here, or the name comparison fails.
  return {
      {HKEY_LOCAL_MACHINE, "\\Software\\Borland\\Database Engine",
       {{"DLLPATH", b}, {"RESOURCE", "0009"}, {"CONFIGFILE01", b + "/IDAPI.CFG"}, {"UseCount", "15"},
        {"SaveConfig", "WIN32"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\Borland\\BLW32", {{"BLAPIPATH", b}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\MSACCESS\\DB OPEN",
       {{"DATABASE NAME", "DRIVE:/PATH/DATABASE.MDB"}, {"USER NAME", ""}, {"OPEN MODE", "READ/WRITE"},
        {"LANGDRIVER", ""}, {"SYSTEM DATABASE", ""}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\MSACCESS\\INIT",
       {{"VERSION", "1.0"}, {"TYPE", "SERVER"}, {"DLL32", "IDDA3532.DLL"}, {"DRIVER FLAGS", ""},
        {"TRACE MODE", "0"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\PARADOX\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "china"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\PARADOX\\TABLE CREATE",
       {{"LEVEL", "7"}, {"BLOCK SIZE", "2048"}, {"FILL FACTOR", "95"}, {"STRICTINTEGRTY", "TRUE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\DBASE\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "DB936CN0"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\DBASE\\TABLE CREATE",
       {{"LEVEL", "7"}, {"MDX BLOCK SIZE", "1024"}, {"MEMO FILE BLOCK SIZE", "1024"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\FOXPRO\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "DBWINUS0"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\FOXPRO\\TABLE CREATE", {{"LEVEL", "25"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\INIT",
       {{"VERSION", "4.0"}, {"LOCAL SHARE", "FALSE"}, {"MINBUFSIZE", "128"}, {"MAXBUFSIZE", "2048"},
        {"LANGDRIVER", "china"}, {"MAXFILEHANDLES", "48"}, {"SYSFLAGS", "0"}, {"LOW MEMORY USAGE LIMIT", "32"},
        {"AUTO ODBC", "FALSE"}, {"DEFAULT DRIVER", "PARADOX"}, {"MEMSIZE", "16"}, {"SHAREDMEMSIZE", "2048"},
        {"SHAREDMEMLOCATION", ""}, {"DATA REPOSITORY", "Sample Data Dictionary"}, {"SQLQRYMODE", ""},
        {"MTS POOLING", "FALSE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\FORMATS\\DATE",
       {{"SEPARATOR", "/"}, {"MODE", "0"}, {"FOURDIGITYEAR", "FALSE"}, {"YEARBIASED", "TRUE"},
        {"LEADINGZEROM", "FALSE"}, {"LEADINGZEROD", "FALSE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\FORMATS\\TIME",
       {{"TWELVEHOUR", "TRUE"}, {"AMSTRING", "AM"}, {"PMSTRING", "PM"}, {"SECONDS", "TRUE"}, {"MILSECONDS", "FALSE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\FORMATS\\NUMBER",
       {{"DECIMALSEPARATOR", "."}, {"THOUSANDSEPARATOR", ","}, {"DECIMALDIGITS", "2"}, {"LEADINGZERON", "TRUE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\REPOSITORIES\\Sample Data Dictionary",
       {{"DATABASE NAME", "DefaultDD"}, {"TABLE NAME", "BDESDD"}, {"LANGUAGE DRIVER", ""},
        {"DESCRIPTION", "Borland Database Engine Sample Data Dictionary"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\JovCode",
       {{"Path", i}, {"DataPath", i}, {"OS", s.OSName}, {"Owner", s.OwnerName}, {"Organization", s.OrgName},
        {"Version", "1.0"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.TAG", {{"", "Dorvane.Quillo"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\Dorvane.Quillo\\DefaultIcon", {{"", i + "/Quillo"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\Dorvane.Quillo\\Shell\\open\\command",
       {{"", i + "/Quillo \"%1\""}}},
      {HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\ODBC Data Sources",
       {{"Quillo00", "Microsoft Access Driver (*.mdb)"}}},
      {HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\Quillo00",
       {{"Driver", s.SysDir + "/odbcjt32.dll"}, {"DBQ", i + G("/员工登记表.mdb")}, {"Description", "Quillo Access Data"},
        {"FIL", "MS Access;"}, {"UID", ""}},
       {{"DriverId", 25}, {"SafeTransactions", 0}}},
      {HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\Quillo00\\Engines\\Jet",
       {{"ImplicitCommitSync", ""}, {"UserCommitSync", "Yes"}},
       {{"MaxBufferSize", 2048}, {"PageTimeout", 5}, {"Threads", 3}}},
  };
}

// Checks are EXPECT, not ASSERT, so one run reports the mismatches of all keys. extraInAppKey
// gives further names that the \Software\JovCode key must hold; their types and values are not
// compared.
inline void ExpectLayout(const TInstallSettings& s, const std::set<std::string>& extraInAppKey = {}) {
  for (const TWant& w : Layout(s)) {
    // Names the key in each failure of this pass, as the assertions themselves print only the
    // value name.
    SCOPED_TRACE(GbkToUtf8(w.key));
    // Gathers the expected names from both lists for the comparison at the end of the pass.
    std::set<std::string> names;
    for (const auto& [name, value] : w.strings) {
      names.insert(name);
      const TRegValue v = RegRead(w.root, w.key, name);
      EXPECT_TRUE(v.exists) << name;
      EXPECT_EQ(v.type, TRegDataType::rdString) << name;
      EXPECT_EQ(v.text, value) << name;
    }
    for (const auto& [name, value] : w.numbers) {
      names.insert(name);
      const TRegValue v = RegRead(w.root, w.key, name);
      // A number that is absent also shows up in the name comparison below.
      EXPECT_EQ(v.type, TRegDataType::rdInteger) << name;
      EXPECT_EQ(v.number, value) << name;
    }
    // Extras are required, not merely tolerated: once in the set, a missing one fails as well.
    if (w.key == "\\Software\\JovCode") names.insert(extraInAppKey.begin(), extraInAppKey.end());
    const std::vector<std::string> got = RegValueNames(w.root, w.key);
    // Equality works both ways, catching missing and surplus values, while the sets make the
    // store's order irrelevant. For the Quillo00 key, five texts and two numbers mean exactly
    // seven names. Subkeys need rows of their own.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), names);
  }
}


}  // namespace setuptest
