// The main window's long jobs against the same work without the window:
// a print of a bound table from the main window (data panel shown) against
// the label engine alone on the same table, paired in each iteration; the
// spreadsheet conversion with its dialog shown against hidden, paired; the
// help window's first showing and the look-up of its last topic, the
// window's longest stop at a look-up, and a long topic found and scrolled
// (its stops also in instructions under callgrind, valgrind on the PATH);
// the data panel opening a table of a million records (the window's longest
// stop and the memory it keeps).
//
// Run on the offscreen platform (QT_QPA_PLATFORM may choose another), with
// HOME and the XDG folders in a temporary folder.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QListView>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/Dbdlg.h"
#include "app/Help.h"
#include "app/Mform.h"
#include "app/Printdlg.h"
#include "sheets/Xlsconvert.h"
#include "guiapp.h"
#include "tests/app/cupsprint/heartbeat.h"
#include "label/design/Bardesign.h"
#include "platform/data/dataset.h"
#include "platform/print/printer.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

// A private home and program folder for the whole run, removed at exit.
const fs::path& Home() {
  static const fs::path home = [] {
    std::string tmpl = (fs::temp_directory_path() / "quillo-bench-window.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    const fs::path h(tmpl);
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (h / "run").c_str(), 1);
    // No print server: the printer writes PDF files, as the user's print does without one.
    setenv("CUPS_SERVER", (h / "no-cups.sock").c_str(), 1);
    fs::create_directories(h / "run");
    fs::permissions(h / "run", fs::perms::owner_all);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Home(), ec);
    });
    return h;
  }();
  return home;
}

// The private home first: the application reads it as it starts.
void EnsureApp() {
  Home();
  bench::EnsureGuiApp();
}

// cards.dbf (NAME, CODE) of n records in folder.
void MakeCards(const fs::path& folder, int n) {
  TTable t;
  t.DatabaseName = Utf8ToGbk(folder.string());
  t.TableName = "cards.dbf";
  t.FieldDefs.Add("NAME", ftString, 16);
  t.FieldDefs.Add("CODE", ftString, 13);
  t.CreateTable();
  t.Open();
  for (int i = 0; i < n; ++i) {
    t.Append();
    t.FieldByName("NAME")->SetAsString("NO." + std::to_string(i + 1));
    t.FieldByName("CODE")->SetAsString(std::to_string(6901234000000LL + i));
    t.Post();
  }
}

// A label of 5 x 2 cards a sheet with one text bound to NAME.
void Bind(TBarDesign& d, const std::string& database) {
  d.DatabaseName = database;
  d.TableName = "cards.dbf";
  d.TagWidth = 80;
  d.TagHeight = 40;
  d.TagLeft = d.TagTop = 10;
  d.TagRows = 5;
  d.TagCols = 2;
  d.JudgeSize();
  d.PlaceNewUnit(1, 10, 10);
  d.SetField("NAME");
}

double Seconds(const std::function<void()>& fn) {
  QElapsedTimer t;
  t.start();
  fn();
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// cards.tag in the program folder prog, bound to the tables of database, and
// the registry's program path pointing at prog (where the program looks for it).
void SaveBoundLabel(const fs::path& prog, const std::string& database) {
  {
    TBarDesign label;
    Bind(label, database);
    label.SaveToFile(Utf8ToGbk((prog / "cards.tag").string()));
  }
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  reg.OpenKey("\\Software\\JovCODE", true);
  reg.WriteString("Path", Utf8ToGbk(prog.string()));
  reg.CloseKey();
}

// Each iteration prints every record once by the engine alone and once from
// the main window (its print command, the data panel showing the table);
// reported: both times and their ratio.
void BM_PrintWindowAgainstEngine(benchmark::State& state) {
  EnsureApp();
  const int cards = static_cast<int>(state.range(0));
  const fs::path prog = Home() / ("print" + std::to_string(cards));
  fs::create_directories(prog / "data");
  MakeCards(prog / "data", cards);
  const std::string database = Utf8ToGbk((prog / "data").string());
  SaveBoundLabel(prog, database);

  TScopedUiHooks ui;
  UiHooks().ShowModal = [](QDialog& d) {
    if (&d != FrmPrintDlg) return static_cast<int>(mrCancel);
    FrmPrintDlg->CSPages->SetValue(100000);  // until the table ends
    return static_cast<int>(mrOk);
  };
  auto forms = std::make_unique<TProgramForms>();
  Form1->resize(1000, 700);
  Form1->show();
  Form1->OpenLabelFile(Utf8ToGbk((prog / "cards.tag").string()));
  QCoreApplication::processEvents();

  TQuery query;
  query.DatabaseName = database;
  query.SQL = "SELECT * FROM \"cards.dbf\"";
  query.Open();
  TBarDesign engine;
  Bind(engine, database);
  engine.Table = &query;

  const std::string enginePdf = (prog / "engine.pdf").string(), windowPdf = (prog / "window.pdf").string();
  UiHooks().FileDialog = [&](TFileDialog& dialog) {
    dialog.FileName = Utf8ToGbk(windowPdf);
    return true;
  };
  TQtPrinter pdf;
  TPrinterOverride use(pdf);
  double engineTotal = 0, windowTotal = 0;
  for (auto _ : state) {
    pdf.SetOutputFileName(enginePdf);
    query.First();
    engineTotal += Seconds([&] { engine.Print(100000, false); });
    Form1->Query1->First();
    QCoreApplication::processEvents();
    const double s = Seconds([&] {
      Form1->TBPrintClick(nullptr);
      QCoreApplication::processEvents();  // the grid's catch-up and repaint count too
    });
    windowTotal += s;
    state.SetIterationTime(s);
    const auto a = fs::file_size(enginePdf), b = fs::file_size(windowPdf);
    if (a == 0 || b == 0) state.SkipWithError("a print wrote nothing");
    state.counters["pdf_bytes"] = static_cast<double>(b);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engineTotal / n * 1e3;
  state.counters["window_ms"] = windowTotal / n * 1e3;
  state.counters["ratio"] = windowTotal / engineTotal;
  forms.reset();
}
BENCHMARK(BM_PrintWindowAgainstEngine)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A sheet of rows x 5 columns of short texts.
class TBenchSheet : public TSheetSource {
 public:
  explicit TBenchSheet(int rows) : rows_(rows) {}
  int RowCount() const override { return rows_; }
  int ColCount() const override { return 5; }
  std::string CellText(int row, int column) const override {
    if (row < 1 || row > rows_ || column < 1 || column > 5) return "";
    return "R" + std::to_string(row) + "C" + std::to_string(column);
  }

 private:
  int rows_;
};

// Each iteration converts the sheet with the dialog hidden and with it shown.
void BM_ConversionShownAgainstHidden(benchmark::State& state) {
  EnsureApp();
  const int rows = static_cast<int>(state.range(0));
  const fs::path dir = Home() / "convert";
  fs::create_directories(dir);
  const TBenchSheet sheet(rows);
  double hiddenTotal = 0, shownTotal = 0;
  for (auto _ : state) {
    {
      TFrmODBC hidden;
      hiddenTotal += Seconds([&] { hidden.ConvertSheet(sheet, Utf8ToGbk((dir / "HIDDEN.DBF").string())); });
    }
    TFrmODBC shown;
    shown.show();
    QCoreApplication::processEvents();
    const double s = Seconds([&] { shown.ConvertSheet(sheet, Utf8ToGbk((dir / "SHOWN.DBF").string())); });
    shownTotal += s;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["hidden_ms"] = hiddenTotal / n * 1e3;
  state.counters["shown_ms"] = shownTotal / n * 1e3;
  state.counters["ratio"] = shownTotal / hiddenTotal;
}
BENCHMARK(BM_ConversionShownAgainstHidden)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A help window on file at the size the program opens it, not yet shown.
std::unique_ptr<TFrmHelp> HelpWindowOn(const std::string& file) {
  auto help = std::make_unique<TFrmHelp>();
  help->HelpFile = file;
  help->resize(544, 375);
  return help;
}

// A help file of n topic pages, each with a topic of two lines.
std::string HelpFileOf(int n) {
  const fs::path path = Home() / ("help" + std::to_string(n) + ".hlp");
  if (!fs::exists(path)) {
    std::string s = "TITLE=Help\r\nBOOK=Topics\r\n";
    for (int i = 1; i <= n; ++i) s += (i == 1 ? "SUBPAPER=T" : "PAPER=T") + std::to_string(i) + "\r\n";
    s += "ENDSUB\r\nENDBOOK\r\n";
    for (int i = 1; i <= n; ++i)
      s += "@@CONTENT@@=T" + std::to_string(i) + "\r\nThe text of topic " + std::to_string(i) +
           ".\r\nA second line.\r\n@@ENDCONTENT@@\r\n";
    s += "@@ENDALL@@\r\n";
    SaveFileAtomically(path.string(), s);
  }
  return Utf8ToGbk(path.string());
}

// The help window's first showing: the file opened and read, all its parts
// at once (the work of the whole reading, which the window does in parts).
void BM_HelpFirstShowing(benchmark::State& state) {
  EnsureApp();
  const std::string file = HelpFileOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();  // not the window's creation and destruction
    auto* help = new TFrmHelp;
    help->HelpFile = file;
    state.ResumeTiming();
    help->FormShow(help);
    help->FinishLoading();  // all the parts of the reading
    benchmark::DoNotOptimize(help->IndexCount());
    state.PauseTiming();
    delete help;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HelpFirstShowing)->Arg(100000)->Unit(benchmark::kMillisecond);

// Looking up the last topic of the file: the first look-up of a window, and
// a look-up after that.
void HelpLastTopic(benchmark::State& state, bool first) {
  EnsureApp();
  const int n = static_cast<int>(state.range(0));
  const std::string file = HelpFileOf(n), last = "T" + std::to_string(n);
  std::unique_ptr<TFrmHelp> help;
  auto fresh = [&] {
    help = std::make_unique<TFrmHelp>();
    help->HelpFile = file;
    help->FormShow(help.get());
    help->FinishLoading();
  };
  fresh();
  help->FindTopic(last);
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
    help->FindTopic(last);
    if (help->CurrentText.empty()) state.SkipWithError("the topic was not found");
  }
}
void BM_HelpLastTopicFirstLookUp(benchmark::State& state) { HelpLastTopic(state, true); }
void BM_HelpLastTopicAgain(benchmark::State& state) { HelpLastTopic(state, false); }
// Few iterations: each makes and reads a window's file untimed.
BENCHMARK(BM_HelpLastTopicFirstLookUp)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpLastTopicAgain)->Arg(100000)->Unit(benchmark::kMicrosecond);

// What the window holds the event loop for in the help window, at n topics:
// its first showing (the file opened, the first part of its reading) and
// the look-up of the last topic as the search field's button does it (found
// and shown, once the file is read). Reported: each, and the longest.
void BM_HelpLookUpLongestStop(benchmark::State& state) {
  EnsureApp();
  const int n = static_cast<int>(state.range(0));
  const std::string file = HelpFileOf(n);
  double open = 0, lookUp = 0;
  for (auto _ : state) {
    auto help = HelpWindowOn(file);
    open = Seconds([&] { help->show(); });  // the showing opens the file
    help->FinishLoading();
    help->EdN->setText(QString::fromLatin1("T%1").arg(n));
    lookUp = Seconds([&] { help->Bn1Click(help->Bn1); });
    if (help->CurrentText.empty()) state.SkipWithError("the topic was not found");
    state.SetIterationTime(std::max(open, lookUp));
  }
  state.counters["open_ms"] = open * 1e3;
  state.counters["lookup_ms"] = lookUp * 1e3;
  state.counters["longest_stop_ms"] = std::max(open, lookUp) * 1e3;
}
BENCHMARK(BM_HelpLookUpLongestStop)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs steps on a help window from the event loop, each after the window
// has read its file, laid its topic out and the loop has done what the step
// before left it (layouts, paints: 60 ms), while a 5 ms heartbeat measures
// the window's longest stop. Adds each step's longest stop to longest (the
// worst of the runs) and the ms from its start until the window had nothing
// left to do to settled (the most of the runs); answers the ms from the
// start of the first step until the file was read.
using TSteps = std::vector<std::pair<const char*, std::function<void()>>>;
double RunSteps(TFrmHelp& help, const TSteps& steps, std::vector<double>& longest,
                std::vector<double>* settled = nullptr) {
  longest.resize(steps.size(), 0.0);
  if (settled) settled->resize(steps.size(), 0.0);
  cupstest::THeartbeat beat;
  QEventLoop loop;
  QElapsedTimer since, step;
  double readIn = 0;
  size_t at = 0;
  std::function<void()> next = [&] {
    if (at > 0) {  // the step before and what the loop did after it
      beat.Finish();
      longest[at - 1] = std::max(longest[at - 1], beat.Longest);
    }
    if (help.Loading() || help.Paper->LayingOut()) {  // the file read or the topic laid out in parts
      QTimer::singleShot(5, next);
      return;
    }
    if (at == 1 && readIn == 0) readIn = static_cast<double>(since.nsecsElapsed()) / 1e6;
    if (at > 0 && settled)
      (*settled)[at - 1] = std::max((*settled)[at - 1], static_cast<double>(step.nsecsElapsed()) / 1e6);
    if (at == steps.size()) {
      loop.quit();
      return;
    }
    if (at == 0) since.start();
    step.start();
    beat.Restart();
    steps[at++].second();
    QTimer::singleShot(60, next);
  };
  QTimer::singleShot(0, next);
  loop.exec();
  return readIn;
}

// The program shows its main window before the help: fonts and style are
// loaded by then.
void ShowAWindowFirst() {
  static bool shown = false;
  if (shown) return;
  shown = true;
  TFrmHelp first;
  first.HelpFile = HelpFileOf(10);
  first.show();
  QCoreApplication::processEvents();
}

void ScrollToEnd(QAbstractScrollArea* a) { a->verticalScrollBar()->setValue(a->verticalScrollBar()->maximum()); }

// The help window at n topics used as a person does, with the window's
// longest stop in each step: the first showing (the file opened and read in
// parts: its bytes, the contents, the topics noted), the contents tree
// opened whole and scrolled to its end, the index tab shown and scrolled to
// its end, the last topic's name typed in the search field (the index
// selects it) and looked up as the field's button does it. Reported: the
// longest stop of each step and overall (the worst of the iterations, the
// first being the process's first large file), and the time until the file
// was read.
void BM_HelpWindowLongestStop(benchmark::State& state) {
  EnsureApp();
  ShowAWindowFirst();
  const int n = static_cast<int>(state.range(0));
  const std::string file = HelpFileOf(n);
  const QString last = QString::fromLatin1("T%1").arg(n);
  std::unique_ptr<TFrmHelp> help;
  const TSteps steps = {
      {"open_ms", [&] { help->show(); }},
      {"tree_expand_ms", [&] { help->TreeView1->expandAll(); }},
      {"tree_to_end_ms", [&] { ScrollToEnd(help->TreeView1); }},
      {"index_tab_ms", [&] { help->Page->setCurrentIndex(1); }},
      {"index_to_end_ms", [&] { ScrollToEnd(help->ListBox1); }},
      {"search_typed_ms", [&] { help->EdN->setText(last); }},
      {"lookup_ms", [&] { help->Bn1Click(help->Bn1); }},
  };
  std::vector<double> longest;
  double readIn = 0;
  for (auto _ : state) {
    help = HelpWindowOn(file);
    QElapsedTimer all;
    all.start();
    readIn = std::max(readIn, RunSteps(*help, steps, longest));
    state.SetIterationTime(static_cast<double>(all.nsecsElapsed()) / 1e9);
    if (help->CurrentText.empty() || help->IndexRow() != n - 1)
      state.SkipWithError("the topic was not found or not selected in the index");
    help.reset();
  }
  for (size_t i = 0; i < steps.size(); ++i) state.counters[steps[i].first] = longest[i];
  state.counters["longest_stop_ms"] = *std::max_element(longest.begin(), longest.end());
  state.counters["read_in_ms"] = readIn;
}
BENCHMARK(BM_HelpWindowLongestStop)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A help file of one topic of n lines (about 40 bytes each) whose last line
// is red.
std::string LongTopicFile(int n) {
  const fs::path path = Home() / ("longtopic" + std::to_string(n) + ".hlp");
  if (!fs::exists(path)) {
    std::string s = "PAPER=long\r\nENDBOOK\r\n@@CONTENT@@=long\r\n";
    for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + " of the long topic, with some words.\r\n";
    s += "#[CLRED]The last line.\r\n@@ENDCONTENT@@\r\n@@ENDALL@@\r\n";
    SaveFileAtomically(path.string(), s);
  }
  return Utf8ToGbk(path.string());
}

// Red pixels in the text area's rows shown.
int RedShown(TFrmHelp& help) {
  const QImage shot = help.ScrollBox1->viewport()->grab().toImage();
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
    }
  return red;
}

// A topic of n lines, with the window's longest stop in each step: found and
// shown as the search field's button does it (the look-up and the parts of
// the topic's layout the loop runs after it), the text area scrolled to its
// end (its red last line shown), the window made narrower there (the topic
// laid out again), then scrolled back to its start. Reported: the longest
// stop of each step and overall, and the ms from the look-up until the topic
// was laid out whole.
void BM_HelpLongTopic(benchmark::State& state) {
  EnsureApp();
  ShowAWindowFirst();
  const int n = static_cast<int>(state.range(0));
  const std::string file = LongTopicFile(n);
  std::unique_ptr<TFrmHelp> help;
  auto bar = [&] { return help->ScrollBox1->verticalScrollBar(); };
  int redAtEnd = 0;
  const TSteps steps = {
      {"open_ms", [&] { help->show(); }},
      {"find_ms",
       [&] {
         help->EdN->setText(QStringLiteral("long"));
         help->Bn1Click(help->Bn1);
       }},
      {"scroll_to_end_ms", [&] { bar()->setValue(bar()->maximum()); }},
      {"narrower_at_end_ms",
       [&] {
         redAtEnd = RedShown(*help);  // untimed: the stop before is measured
         help->resize(help->width() - 40, help->height());
       }},
      {"scroll_to_start_ms", [&] { bar()->setValue(0); }},
  };
  std::vector<double> longest, settled;
  for (auto _ : state) {
    help = HelpWindowOn(file);
    QElapsedTimer all;
    all.start();
    RunSteps(*help, steps, longest, &settled);
    state.SetIterationTime(static_cast<double>(all.nsecsElapsed()) / 1e9);
    if (help->CurrentText.empty() || help->Paper->Height() < n) state.SkipWithError("the topic was not shown");
    if (redAtEnd < 20) state.SkipWithError("the topic's end did not show its last line");
    help.reset();
  }
  for (size_t i = 0; i < steps.size(); ++i) state.counters[steps[i].first] = longest[i];
  state.counters["longest_stop_ms"] = *std::max_element(longest.begin(), longest.end());
  state.counters["laid_out_ms"] = settled[1];
}
BENCHMARK(BM_HelpLongTopic)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Under callgrind: the instructions of the stops of the long topic's steps,
// each stop counted alone and dumped: the look-up until the loop has control
// ("find"), each pass of the loop until the topic is laid out ("part"), the
// scroll to the end with the pass that paints it ("end"), the window made
// narrower there with that pass ("narrower"), and the passes laying it out
// again ("part").
void CountedStop(const char* name, const std::function<void()>& stop) {
  CALLGRIND_TOGGLE_COLLECT;
  stop();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name);
}

void BM_HelpLongTopicCounted(benchmark::State& state) {  // run under callgrind only
  EnsureApp();
  ShowAWindowFirst();
  const std::string file = LongTopicFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TFrmHelp help;
    help.HelpFile = file;
    help.resize(544, 375);
    help.show();
    help.FinishLoading();
    QCoreApplication::processEvents();
    help.EdN->setText(QStringLiteral("long"));
    CountedStop("find", [&] { help.Bn1Click(help.Bn1); });
    while (help.Paper->LayingOut()) CountedStop("part", [] { QCoreApplication::processEvents(); });
    QScrollBar* bar = help.ScrollBox1->verticalScrollBar();
    CountedStop("end", [&] {
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
    });
    if (RedShown(help) < 20) state.SkipWithError("the topic's end did not show its last line");
    CountedStop("narrower", [&] {
      help.resize(help.width() - 40, help.height());
      QCoreApplication::processEvents();
    });
    while (help.Paper->LayingOut()) CountedStop("part", [] { QCoreApplication::processEvents(); });
  }
}

// The instructions of each dump of a run of this program under callgrind
// with the filter given, by the dump's name (in the order made); empty when
// callgrind did not run.
std::vector<std::pair<std::string, double>> CountedDumps(const std::string& filter) {
  const fs::path dir = Home() / "callgrind";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string cmd = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" +
                          (dir / "out").string() + "' /proc/" + std::to_string(getpid()) +
                          "/exe '--benchmark_filter=" + filter + "' >/dev/null 2>&1";
  std::vector<std::pair<int, std::pair<std::string, double>>> dumps;
  if (std::system(cmd.c_str()) != 0) return {};
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path());
    std::string name;
    int part = 0;
    double total = -1;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("part:", 0) == 0) part = std::atoi(line.c_str() + 5);
      if (line.rfind("desc: Trigger: Client Request: ", 0) == 0) name = line.substr(31);
      if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) total = std::atof(line.c_str() + line.find(':') + 1);
    }
    if (!name.empty() && total >= 0) dumps.push_back({part, {name, total}});
  }
  std::sort(dumps.begin(), dumps.end());
  std::vector<std::pair<std::string, double>> named;
  for (auto& d : dumps) named.push_back(d.second);
  return named;
}

// The long topic's stops in instructions (the same on a quiet and on a busy
// machine): the look-up, the most of a pass of the loop while the topic is
// laid out, the scroll to its end and the window made narrower there; and
// the passes.
void BM_HelpLongTopicInstructions(benchmark::State& state) {
  std::vector<std::pair<std::string, double>> dumps;
  for (auto _ : state) dumps = CountedDumps("^BM_HelpLongTopicCounted/" + std::to_string(state.range(0)) + "/");
  double find = -1, part = 0, end = -1, narrower = -1, passes = 0;
  for (const auto& [name, total] : dumps) {
    if (name == "find") find = total;
    if (name == "part") part = std::max(part, total), ++passes;
    if (name == "end") end = total;
    if (name == "narrower") narrower = total;
  }
  if (find < 0 || end < 0 || narrower < 0) {
    state.SkipWithError("callgrind did not run (is valgrind installed?)");
    return;
  }
  state.counters["find_Minstr"] = find / 1e6;
  state.counters["most_in_a_pass_Minstr"] = part / 1e6;
  state.counters["scroll_to_end_Minstr"] = end / 1e6;
  state.counters["narrower_at_end_Minstr"] = narrower / 1e6;
  state.counters["passes"] = passes;
}

// The counted steps exist only in the program callgrind runs; the report
// that starts it only outside it.
const bool kRegistered = [] {
  if (RUNNING_ON_VALGRIND)
    benchmark::RegisterBenchmark("BM_HelpLongTopicCounted", BM_HelpLongTopicCounted)->Arg(100000)->Iterations(1);
  else
    benchmark::RegisterBenchmark("BM_HelpLongTopicInstructions", BM_HelpLongTopicInstructions)
        ->Arg(100000)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  return true;
}();

// The resident set of the process (bytes).
double ResidentBytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// cards.dbf (NAME, CODE) of n records, its records written straight into the
// file the dataset layer created (a million posts would each rewrite it).
void MakeCardsQuickly(const fs::path& folder, int n) {
  MakeCards(folder, 0);
  const fs::path file = folder / "cards.dbf";
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t header = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
  bytes.resize(header);
  for (int k = 0; k < 4; ++k) bytes[4 + static_cast<size_t>(k)] = static_cast<char>((static_cast<uint32_t>(n) >> (8 * k)) & 0xFF);
  std::string record;
  for (int i = 0; i < n; ++i) {
    std::string name = "NO." + std::to_string(i + 1), code = std::to_string(6901234000000LL + i);
    name.resize(16, ' ');
    record = " " + name + code;
    bytes += record;
  }
  bytes += '\x1A';
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The main window opens a label bound to a table of n records: the data
// panel shows the table (its grid painted). Then Ctrl+End (the last record)
// and back to the first, each with the grid painted. Reported: each stop
// (the longest of the iterations), the longest of them, and the memory the
// open table keeps (resident set growth, per record).
void BM_DataPanelOpenLongestStop(benchmark::State& state) {
  EnsureApp();
  const int records = static_cast<int>(state.range(0));
  const fs::path prog = Home() / ("open" + std::to_string(records));
  fs::create_directories(prog / "data");
  if (!fs::exists(prog / "data" / "cards.dbf")) MakeCardsQuickly(prog / "data", records);
  const std::string database = Utf8ToGbk((prog / "data").string());
  SaveBoundLabel(prog, database);
  TScopedUiHooks ui;
  double open = 0, last = 0, first = 0, kept = 0;
  auto forms = std::make_unique<TProgramForms>();
  Form1->resize(1000, 700);
  Form1->show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    const double before = ResidentBytes();
    const double o = Seconds([&] {
      Form1->OpenLabelFile(Utf8ToGbk((prog / "cards.tag").string()));
      QCoreApplication::processEvents();  // the grid shown and painted
    });
    kept = std::max(kept, ResidentBytes() - before);  // a reopening may reuse the pages it freed
    if (Form1->Query1->RecordCount() != records) state.SkipWithError("the table did not open whole");
    const double l = Seconds([&] {
      Form1->Query1->Last();
      QCoreApplication::processEvents();
    });
    if (Form1->Query1->RecNo() != records) state.SkipWithError("the last record was not reached");
    const double f = Seconds([&] {
      Form1->Query1->First();
      QCoreApplication::processEvents();
    });
    state.SetIterationTime(std::max({o, l, f}));
    open = std::max(open, o);  // the longest of the iterations
    last = std::max(last, l);
    first = std::max(first, f);
  }
  forms.reset();
  state.counters["open_ms"] = open * 1e3;
  state.counters["last_ms"] = last * 1e3;
  state.counters["first_ms"] = first * 1e3;
  state.counters["longest_stop_ms"] = std::max({open, last, first}) * 1e3;
  state.counters["kept_MB"] = kept / 1e6;
  state.counters["bytes_per_record"] = kept / records;
}
BENCHMARK(BM_DataPanelOpenLongestStop)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
