// Merge printing to PDF: N member cards (90 x 54 mm, a Chinese name and an
// EAN-13 number, both bound to a table of N records), ten to an A4 sheet,
// printed through Qt's PDF writer at the printer's 600 dpi. The table moves
// record by record as in the main window, whose scroll handler refreshes the
// design surface. Reported per run: time per label with the barcode's digits
// shown and with them hidden and the ratio of the two, by the clock and by
// the processor time of the thread, the peak resident memory of the job with
// digits (the high-water mark is reset before it) and its PDF bytes per page;
// what a page holds, read back by qpdf: the content bytes (uncompressed), the
// text objects (BT), graphics-state saves (q), state dictionaries (gs) and
// matrices (cm). A second row pairs the merge print with a minimal writer of
// the same cards (the essential content only, each page deflated as Qt's
// writer deflates it), one after the other in one run, and gives their ratio.
// Under callgrind (valgrind on the PATH): the instructions of the merge print
// and of the minimal writer at 2,000 and 10,000 cards and their ratio, and
// those of each sample label's print.
#include "guiapp.h"
#include "barcode/Codebase.h"
#include "barcode/EanTables.h"
#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "label/Unitkinds.h"
#include "platform/data/dataset.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <time.h>
#include <vector>
#include <unistd.h>

using namespace quillo;

namespace {

using bench::EnsureGuiApp;

// Under callgrind: the instructions of the jobs' work are collected (the
// program runs with collection off), not those of making the cards and table.
void ToggleCount() { CALLGRIND_TOGGLE_COLLECT; }

// Record i: NAME a Chinese name with its number, CODE twelve digits.
std::string NameOf(int i) {
  static const char* const kNames[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵磊", "黄敏"};
  return G(kNames[i % 8]) + G(" 会员 ") + std::to_string(i + 1);
}
std::string CodeOf(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "69%010d", i);
  return code;
}

// N records.
class TMembers : public TDataSet {
 public:
  explicit TMembers(int n) : n_(n) {}
  ~TMembers() override { CloseQuietly(); }

 protected:
  TOpenResult InternalOpen() override {
    TOpenResult r;
    r.defs.push_back({"NAME", ftString, 40});
    r.defs.push_back({"CODE", ftString, 12});
    for (int i = 0; i < n_; ++i) r.rows.push_back({TDbValue::Text(GbkToUtf8(NameOf(i))), TDbValue::Text(CodeOf(i))});  // values in UTF-8
    return r;
  }
  TRow InternalPost(const TRow*, const TRow&, const std::vector<bool>&) override {
    throw EDatabaseError("read only");
  }
  void InternalDelete(const TRow&) override { throw EDatabaseError("read only"); }

 private:
  int n_;
};

long KbOf(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string k = key;
  while (std::getline(status, line))
    if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
  return 0;
}

// Resets the peak resident set size to the current one (Linux 4.0 and later).
void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The processor time of this thread: on a machine shared with other work it
// counts this job's work without the time it waited for a processor.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// What the pages of a PDF hold, per page, read back by qpdf with its streams
// uncompressed and left as written.
struct TPageContent {
  double Bytes = 0, TextObjects = 0, Saves = 0, States = 0, Matrices = 0;
};

TPageContent ContentOf(const std::string& pdf) {
  TPageContent c;
  const std::string qdf = pdf + ".qdf";
  const std::string cmd = "qpdf --qdf --normalize-content=n --object-streams=disable '" + pdf + "' '" + qdf + "'";
  if (std::system(cmd.c_str()) != 0) return c;
  std::ifstream in(qdf, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(qdf);
  int pages = 0;
  for (size_t at = text.find("%% Contents for page "); at != std::string::npos;
       at = text.find("%% Contents for page ", at + 1)) {
    const size_t begin = text.find("stream\n", at);
    const size_t end = begin == std::string::npos ? begin : text.find("\nendstream", begin);
    if (end == std::string::npos) break;
    const std::string stream = text.substr(begin + 7, end - begin - 7);
    ++pages;
    c.Bytes += static_cast<double>(stream.size());
    std::istringstream tokens(stream);
    for (std::string t; tokens >> t;) {
      c.TextObjects += t == "BT";
      c.Saves += t == "q";
      c.States += t == "gs";
      c.Matrices += t == "cm";
    }
  }
  if (pages > 0)
    for (double* v : {&c.Bytes, &c.TextObjects, &c.Saves, &c.States, &c.Matrices}) *v /= pages;
  return c;
}

struct TJob {
  double Seconds = 0, CpuSeconds = 0, BytesPerPage = 0;
  long PeakKb = 0;
};

// The cards: 90 x 54 mm, ten to an A4 sheet, a bound name and a bound EAN-13.
struct TCards {
  TBarDesign Design;
  TBaseUnit* Name = nullptr;
  TBBar* Bar = nullptr;
};

std::unique_ptr<TCards> MakeCards(bool hideDigits) {
  auto cards = std::make_unique<TCards>();
  TBarDesign& d = cards->Design;
  d.TagWidth = 90;
  d.TagHeight = 54;
  d.TagLeft = 15;
  d.TagTop = 13.5;
  d.TagCols = 2;
  d.TagRows = 5;
  d.JudgeSize();
  d.ReSize();
  auto place = [&](const char* kind, int l, int t, int r, int b) {
    d.Units.Put(d.UnitCount, CreateUnit(G(kind), d.BufferCanvas(), l, t, r, b));
    return d.Units[d.PlaceNewUnitBase()];
  };
  TBaseUnit* name = place("标签", 20, 20, 300, 60);
  name->SetCaption(G("会员"));
  name->SetFontSize("16");
  name->Field = "NAME";
  auto* bar = static_cast<TBBar*>(place("条码", 20, 80, 220, 190));
  bar->SetCodeType(G("EAN-13码"));
  bar->SetCaption("690000000000");
  bar->Field = "CODE";
  const int was = bar->SelectState;
  bar->SelectState = 1;  // as the property panel sets it on the selected object
  bar->SetHideCaption(hideDigits);
  bar->SelectState = was;
  cards->Name = name;
  cards->Bar = bar;
  return cards;
}

// One merge print of n cards into path; hideDigits hides the barcode's digits
// (as blHideCaption=True in the label file). Only the printing is timed.
TJob PrintCards(int n, bool hideDigits, const std::string& path) {
  std::unique_ptr<TCards> cards = MakeCards(hideDigits);
  TBarDesign& d = cards->Design;
  TMembers table(n);
  table.Open();
  d.DatabaseName = "members";
  d.TableName = "members";
  d.Table = &table;
  table.AfterScroll = [&d](TDataSet*) { d.SetTableData(); };  // as the main window binds it
  table.First();
  TQtPrinter printer;
  printer.SetOutputFileName(path);
  printer.SetPaperSizeMM(210, 297);
  TPrinterOverride use(printer);
  const int pages = (n + 9) / 10;
  ResetPeakMemory();
  TJob job;
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  ToggleCount();
  d.Print(pages, false);
  ToggleCount();
  job.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  job.CpuSeconds = ThreadCpuSeconds() - cpu0;
  job.PeakKb = KbOf("VmHWM:");
  job.BytesPerPage = static_cast<double>(std::filesystem::file_size(path)) / pages;
  d.Table = nullptr;
  return job;
}

// The essential content of a page, written as PDF operators: the colour once
// per change, the bars of a symbol as one path with one fill, each text as one
// text object of its pieces. Page pixels, y downwards: the page's matrix
// turns them into PDF space once. Texts are measured as half an em a byte.
class TEssentialPage : public TCanvasTarget {
 public:
  TEssentialPage(int width, int height) : w_(width), h_(height) {}
  std::string Ops;

  void FillRect(const TBrush& b, const TRect& r) override { FillRects(b, {r}); }
  void FillRects(const TBrush& b, const std::vector<TRect>& rs) override {
    Colour(b.Color);
    for (const TRect& r : rs) {
      Int(r.Left), Int(r.Top), Int(r.Right - r.Left), Int(r.Bottom - r.Top);
      Ops += "re\n";
    }
    Ops += "f\n";
  }
  void TextOut(const TFont& f, const TBrush& b, int x, int y, const std::string& gbk, const TRect* clip) override {
    TextPieces(f, b, y, {{x, gbk}}, clip);
  }
  void TextPieces(const TFont& f, const TBrush&, int y, const std::vector<TTextPiece>& pieces, const TRect*) override {
    if (pieces.empty()) return;
    Colour(f.Color);
    const int em = std::abs(f.Height);
    Ops += "BT /F1 ";
    Int(em);
    Ops += "Tf 1 0 0 -1 ";
    Int(pieces[0].X), Int(y + em * 4 / 5);
    Ops += "Tm";
    int x = pieces[0].X;
    for (const TTextPiece& p : pieces) {
      if (p.X != x) {
        Ops += ' ';
        Int(p.X - x);
        Ops += "0 Td";
        x = p.X;
      }
      Ops += " <";
      static const char kHex[] = "0123456789ABCDEF";
      for (unsigned char c : p.Text) Ops += kHex[c >> 4], Ops += kHex[c & 15];
      Ops += "> Tj";
    }
    Ops += " ET\n";
  }
  int TextWidth(const TFont& f, const std::string& gbk) override {
    return static_cast<int>(gbk.size()) * (std::abs(f.Height) / 2);
  }
  TTextMetric Metrics(const TFont& f) override {
    const int h = std::abs(f.Height);
    return {h, h * 4 / 5, h - h * 4 / 5, h / 2};
  }
  void Line(const TPen&, int, int, int, int) override {}
  void Rectangle(const TPen&, const TBrush&, const TRect&) override {}
  void Ellipse(const TPen&, const TBrush&, const TRect&) override {}
  void RoundRect(const TPen&, const TBrush&, const TRect&, int, int) override {}
  void Polygon(const TPen&, const TBrush&, const std::vector<TPoint>&) override {}
  void Polyline(const TPen&, const std::vector<TPoint>&) override {}
  void StretchDraw(const TRect&, const TBitmap&) override {}
  TColor Pixel(int, int) override { return clWhite; }
  void SetPixel(int, int, TColor) override {}
  void SetClip(const TRect*) override {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }

 private:
  void Int(int v) {  // the number and a blank
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    Ops.append(buf, end);
    Ops += ' ';
  }
  void Colour(TColor c) {
    if (c == colour_) return;
    colour_ = c;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g %.3g %.3g rg\n", ColorR(c) / 255.0, ColorG(c) / 255.0, ColorB(c) / 255.0);
    Ops += buf;
  }
  int w_, h_;
  TColor colour_ = clBlack;
};

// The symbol as the barcode lays it out for the design, drawn once at the
// origin: its left edge and module, its bars' and guard bars' top and
// heights, and where its three digit groups go.
struct TSymbolGeometry {
  int Left = 0, Module = 1, Top = 0, Height = 0, GuardHeight = 0, TextY = 0;
  int TextX[3] = {};
  TFont Font;
};

class TSymbolProbe : public TEssentialPage {
 public:
  TSymbolProbe() : TEssentialPage(1 << 20, 1 << 20) {}
  std::vector<TRect> Bars;
  std::vector<TTextPiece> Digits;
  int TextY = 0;
  TFont Font;
  void FillRects(const TBrush&, const std::vector<TRect>& rs) override { Bars.insert(Bars.end(), rs.begin(), rs.end()); }
  void TextPieces(const TFont& f, const TBrush&, int y, const std::vector<TTextPiece>& pieces, const TRect*) override {
    Digits.insert(Digits.end(), pieces.begin(), pieces.end());
    TextY = y;
    Font = f;
  }
};

TSymbolGeometry GeometryOf(TCodeBase& code, int dpi) {
  TSymbolProbe probe;
  TCanvas canvas(dpi);
  TCanvasBinding bind(canvas, probe);
  code.SetCode("690000000000");
  code.DrawTo(&canvas, dpi, dpi, 0, 0);
  TSymbolGeometry g;
  if (probe.Bars.empty() || probe.Digits.size() < 13) return g;
  g.Left = probe.Bars[0].Left;
  g.Module = std::max(1, probe.Bars[0].Right - probe.Bars[0].Left);  // the first guard bar: one module
  g.Top = probe.Bars[0].Top;
  for (const TRect& r : probe.Bars) {
    g.Height = g.Height ? std::min(g.Height, r.Bottom - r.Top) : r.Bottom - r.Top;
    g.GuardHeight = std::max(g.GuardHeight, r.Bottom - r.Top);
  }
  g.TextY = probe.TextY;
  g.TextX[0] = probe.Digits[0].X;
  g.TextX[1] = probe.Digits[1].X;
  g.TextX[2] = probe.Digits[7].X;
  g.Font = probe.Font;
  return g;
}

// One EAN-13 symbol of twelve digits and its check digit at (x, y) device
// pixels: its bars as one fill, its digits as one line of three pieces.
void WriteEan13(TCanvasTarget& page, const TSymbolGeometry& g, int x, int y, const std::string& digits) {
  const std::string code = digits + ean::Mod10CheckDigit(digits);
  char modules[96];
  size_t m = 0;
  auto put = [&](const char* pattern) {
    for (const char* p = pattern; *p; ++p) modules[m++] = *p;
  };
  put("101");
  const char* parity = ean::kEan13Parity[static_cast<size_t>(code[0] - '0')];
  for (size_t i = 1; i <= 6; ++i)
    put((parity[i - 1] == 'A' ? ean::kSetA : ean::kSetB)[static_cast<size_t>(code[i] - '0')]);
  put("01010");
  for (size_t i = 7; i <= 12; ++i) put(ean::kSetC[static_cast<size_t>(code[i] - '0')]);
  put("101");
  std::vector<TRect> bars;
  bars.reserve(30);
  for (size_t i = 0; i < m;) {
    if (modules[i] != '1') {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < m && modules[e] == '1') ++e;
    const bool guard = i < 3 || (i >= 45 && i < 50) || i >= 92;
    const int left = x + g.Left + static_cast<int>(i) * g.Module;
    bars.push_back({left, y + g.Top, left + static_cast<int>(e - i) * g.Module,
                    y + g.Top + (guard ? g.GuardHeight : g.Height)});
    i = e;
  }
  TBrush black;
  black.Color = clBlack;
  page.FillRects(black, bars);
  page.TextPieces(g.Font, black, y + g.TextY,
                  {{x + g.TextX[0], code.substr(0, 1)}, {x + g.TextX[1], code.substr(1, 6)},
                   {x + g.TextX[2], code.substr(7, 6)}},
                  nullptr);
}

// The same n cards as PrintCards, written by the minimal writer at 600 dpi:
// the records' names and codes at the places of the design's objects, each
// page's content deflated by zlib's compress at its default level (as Qt's
// writer deflates a page), one font (GBK, not embedded) for all texts, and
// the file written with stdio. It is minimal because it does only what any
// writer of these pages must do: encode each record's code (the EAN-13
// number sets) and place its bars on the symbol's module, laid out once for
// the design; write one rectangle per bar with one fill per symbol and one
// text object per line of text, with no graphics state, clip, matrix or font
// program beyond the page's one matrix; and deflate and write the pages.
struct TEssentialJob {
  double Seconds = 0, CpuSeconds = 0;
};

TEssentialJob WriteEssentialCards(int n, const std::string& path) {
  std::unique_ptr<TCards> cards = MakeCards(false);
  const TBarDesign& d = cards->Design;
  const int dpi = 600;
  const int pageW = TCodeBase::MmToDevX(210, dpi), pageH = TCodeBase::MmToDevY(297, dpi);
  auto code = CreateCodeByName(G("EAN-13码"));
  code->NoopHeight = 0;
  code->SetCodeXi(cards->Bar->Code().CodeXi);
  code->SetCodeHeight(cards->Bar->Code().CodeHeight);
  code->SetCodeFontSize(cards->Bar->Code().CodeFontSize);
  const TSymbolGeometry symbol = GeometryOf(*code, dpi);
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  ToggleCount();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    ToggleCount();
    return {};
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int pages = (n + 9) / 10;
  // Objects 1 to 4: catalog, page tree, font and its descendant; then a page
  // and its content for each page.
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(5 + 2 * p) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  object("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /GBK-EUC-H /DescendantFonts [4 0 R] >>");
  object("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (GB1) /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light "
         "/Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 "
         "/StemV 93 >> >>");
  TCanvas canvas(dpi);
  char buf[128];
  for (int p = 0; p < pages; ++p) {
    TEssentialPage page(pageW, pageH);
    std::snprintf(buf, sizeof buf, "%.6f 0 0 %.6f 0 %.6f cm\n", 72.0 / dpi, -72.0 / dpi, 297 / 25.4 * 72);
    page.Ops = buf;
    TCanvasBinding bind(canvas, page);
    for (int k = 0; k < 10 && p * 10 + k < n; ++k) {
      const int i = p * 10 + k;
      const double left = d.TagLeftAt(k % 2), top = d.TagTopAt(k / 2);
      const auto at = [&](int px, double mm) { return TCodeBase::MmToDevX(mm + px * 25.4 / 96, dpi); };
      canvas.Brush.Style = TBrushStyle::bsClear;
      canvas.Font.Name = cards->Name->FontName;
      canvas.SetFontSize(16);
      canvas.Font.Color = clBlack;
      canvas.TextOut(at(cards->Name->Left, left), at(cards->Name->Top, top), NameOf(i));
      WriteEan13(page, symbol, at(cards->Bar->Left, left), at(cards->Bar->Top, top), CodeOf(i));
    }
    const QByteArray packed = qCompress(QByteArray::fromStdString(page.Ops)).mid(4);  // zlib's own stream
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
           "/Contents " + std::to_string(6 + 2 * p) + " 0 R >>");
    object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
           packed.toStdString() + "\nendstream");
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  const bool written = std::fwrite(pdf.data(), 1, pdf.size(), out) == pdf.size();
  const bool closed = std::fclose(out) == 0;
  ToggleCount();
  if (!closed || !written) return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), ThreadCpuSeconds() - cpu0};
}

std::string TempPdf(const char* what) {
  // Of this process: runs on a shared machine at the same time keep apart.
  return (std::filesystem::temp_directory_path() /
          (std::string("bench_label.") + what + "." + std::to_string(getpid()) + ".pdf"))
      .string();
}

void ReportContent(benchmark::State& state, const TPageContent& c) {
  state.counters["content_KB_per_page"] = c.Bytes / 1024.0;
  state.counters["BT_per_page"] = c.TextObjects;
  state.counters["q_per_page"] = c.Saves;
  state.counters["gs_per_page"] = c.States;
  state.counters["cm_per_page"] = c.Matrices;
}

// The same job with the digits shown and hidden, one after the other in one
// run: their ratio is what the digits cost, whatever the load of the machine.
void BM_PrintCardsToPdf(benchmark::State& state) {
  EnsureGuiApp();
  const int n = static_cast<int>(state.range(0));
  const std::string path = TempPdf("cards");
  TJob shown, hidden;
  TPageContent content;
  for (auto _ : state) {
    shown = PrintCards(n, false, path);
    content = ContentOf(path);
    hidden = PrintCards(n, true, path);
    state.SetIterationTime(shown.Seconds);  // the time column: the job with digits
  }
  std::filesystem::remove(path);
  state.counters["us_per_label"] = 1e6 * shown.Seconds / n;
  state.counters["us_per_label_hidden"] = 1e6 * hidden.Seconds / n;
  state.counters["shown_to_hidden"] = hidden.Seconds > 0 ? shown.Seconds / hidden.Seconds : 0;
  state.counters["cpu_us_per_label"] = 1e6 * shown.CpuSeconds / n;
  state.counters["cpu_us_per_label_hidden"] = 1e6 * hidden.CpuSeconds / n;
  state.counters["cpu_shown_to_hidden"] = hidden.CpuSeconds > 0 ? shown.CpuSeconds / hidden.CpuSeconds : 0;
  state.counters["peak_MB"] = shown.PeakKb / 1024.0;
  state.counters["pdf_KB_per_page"] = shown.BytesPerPage / 1024.0;
  ReportContent(state, content);
}
BENCHMARK(BM_PrintCardsToPdf)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The merge print (digits shown) and the minimal writer of the same cards,
// one after the other in one run: the ratio of their times is what the
// printing costs over the essential work, whatever the load of the machine.
void BM_MergePrintAgainstMinimalWriter(benchmark::State& state) {
  EnsureGuiApp();
  const int n = static_cast<int>(state.range(0));
  const std::string merged = TempPdf("merged"), minimal = TempPdf("minimal");
  TJob job;
  TEssentialJob essential;
  TPageContent ours, least;
  for (auto _ : state) {
    job = PrintCards(n, false, merged);
    essential = WriteEssentialCards(n, minimal);
    state.SetIterationTime(job.Seconds);
  }
  ours = ContentOf(merged);
  least = ContentOf(minimal);
  const double minimalPages = static_cast<double>(std::filesystem::file_size(minimal)) / ((n + 9) / 10);
  if (!std::getenv("QUILLO_BENCH_KEEP")) {  // set: both files stay, to be read back
    std::filesystem::remove(merged);
    std::filesystem::remove(minimal);
  }
  state.counters["merge_s"] = job.Seconds;
  state.counters["minimal_s"] = essential.Seconds;
  state.counters["merge_to_minimal"] = essential.Seconds > 0 ? job.Seconds / essential.Seconds : 0;
  state.counters["cpu_merge_s"] = job.CpuSeconds;
  state.counters["cpu_minimal_s"] = essential.CpuSeconds;
  state.counters["cpu_merge_to_minimal"] = essential.CpuSeconds > 0 ? job.CpuSeconds / essential.CpuSeconds : 0;
  state.counters["pdf_KB_per_page"] = job.BytesPerPage / 1024.0;
  state.counters["minimal_pdf_KB_per_page"] = minimalPages / 1024.0;
  ReportContent(state, ours);
  state.counters["minimal_content_KB_per_page"] = least.Bytes / 1024.0;
}
BENCHMARK(BM_MergePrintAgainstMinimalWriter)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Instructions, counted by callgrind (the same on a quiet and on a busy
// machine): the merge print of n cards (inside TBarDesign::Print) and the
// minimal writer of the same cards (after the cards are made), each run alone
// in this program under callgrind, and their ratio.
enum TCountedJob { kMergeJob = 0, kMinimalJob = 1 };

void BM_CountedJob(benchmark::State& state) {  // run under callgrind only
  EnsureGuiApp();
  const int n = static_cast<int>(state.range(1));
  const std::string path = TempPdf("counted");
  for (auto _ : state) {
    if (state.range(0) == kMergeJob)
      PrintCards(n, false, path);
    else
      WriteEssentialCards(n, path);
  }
  std::filesystem::remove(path);
}

// The sample labels shipped, by name.
std::vector<std::filesystem::path> SampleLabels() {
  std::vector<std::filesystem::path> labels;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(QUILLO_SOURCE_DIR) / "samples"))
    if (e.path().extension() == ".tag") labels.push_back(e.path());
  std::sort(labels.begin(), labels.end());
  return labels;
}

// Sample label i (its texts as saved, no table) printed to PDF, five sheets;
// with QUILLO_BENCH_KEEP set the file stays, named in the report's label.
void BM_CountedSample(benchmark::State& state) {  // run under callgrind, or to keep the PDF
  EnsureGuiApp();
  const std::filesystem::path label = SampleLabels().at(static_cast<size_t>(state.range(0)));
  const std::string path = TempPdf(("sample." + label.stem().string()).c_str());
  for (auto _ : state) {
    TBarDesign d;
    d.OpenFile(Utf8ToGbk(label.string()));
    TQtPrinter printer;
    printer.SetOutputFileName(path);
    printer.SetPaperSizeMM(210, 297);
    TPrinterOverride use(printer);
    ToggleCount();
    d.Print(5, false);
    ToggleCount();
  }
  if (std::getenv("QUILLO_BENCH_KEEP"))
    state.SetLabel(path);
  else
    std::filesystem::remove(path);
}

// The instructions of the benchmark run alone under callgrind, from its
// totals; -1 when it did not run.
double CountedInstructions(const std::string& benchmark) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return -1;
  self[len] = 0;
  const std::string out = TempPdf("callgrind");
  const std::string cmd = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" + out + "' '" +
                          self + "' '--benchmark_filter=^" + benchmark + "/' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(out);
  double total = -1;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) total = std::atof(line.c_str() + line.find(':') + 1);
  std::filesystem::remove(out);
  return rc == 0 ? total : -1;
}

void BM_InstructionsAgainstMinimalWriter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double merge = -1, minimal = -1;
  for (auto _ : state) {
    merge = CountedInstructions("BM_CountedJob/" + std::to_string(kMergeJob) + "/" + std::to_string(n));
    minimal = CountedInstructions("BM_CountedJob/" + std::to_string(kMinimalJob) + "/" + std::to_string(n));
  }
  if (merge <= 0 || minimal <= 0) {
    state.SkipWithError("callgrind did not run (is valgrind installed?)");
    return;
  }
  state.counters["merge_Minstr"] = merge / 1e6;
  state.counters["minimal_Minstr"] = minimal / 1e6;
  state.counters["merge_to_minimal_instr"] = merge / minimal;
}

// Each sample label's print of five sheets, in instructions (its own run
// under callgrind): no label may print slower than before.
void BM_SampleLabelInstructions(benchmark::State& state) {
  const std::vector<std::filesystem::path> labels = SampleLabels();
  std::vector<double> counts(labels.size(), -1);
  for (auto _ : state)
    for (size_t i = 0; i < labels.size(); ++i) counts[i] = CountedInstructions("BM_CountedSample/" + std::to_string(i));
  for (size_t i = 0; i < labels.size(); ++i) {
    if (counts[i] <= 0) {
      state.SkipWithError("callgrind did not run (is valgrind installed?)");
      return;
    }
    state.counters[labels[i].stem().string() + "_Minstr"] = counts[i] / 1e6;
  }
}

// The counting jobs exist only in the program callgrind runs (and where the
// files are kept, to be read back); the reports that start it only outside it.
const bool kRegistered = [] {
  if (RUNNING_ON_VALGRIND || std::getenv("QUILLO_BENCH_KEEP")) {
    benchmark::RegisterBenchmark("BM_CountedJob", BM_CountedJob)
        ->ArgsProduct({{kMergeJob, kMinimalJob}, {2000, 10000}})
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_CountedSample", BM_CountedSample)
        ->DenseRange(0, static_cast<int>(SampleLabels().size()) - 1)
        ->Iterations(1);
  }
  if (!RUNNING_ON_VALGRIND) {
    benchmark::RegisterBenchmark("BM_InstructionsAgainstMinimalWriter", BM_InstructionsAgainstMinimalWriter)
        ->Arg(2000)
        ->Arg(10000)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_SampleLabelInstructions", BM_SampleLabelInstructions)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace
