// The printer object: a print job of pages drawn on one canvas at the
// printer's resolution. The program
// draws on Printer()->Canvas() between BeginDoc and EndDoc. Implementations:
// TQtPrinter (a CUPS printer, or a PDF file when none is configured),
// TRecordingPrinter (records every page's drawing calls, for tests) and
// TBitmapPrinter (renders every page into a bitmap, for tests).
// This header includes no Qt header.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/ui/ui.h"

class QImage;
class QRect;

namespace quillo {

class TQtTarget;

enum class TPrinterOrientation { poPortrait, poLandscape };

// A printer error (no device, a job that cannot start, a call outside a job).
// what() is GBK text.
class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file dialog of a job that would print into a PDF file nobody chose was
// cancelled: the job does not start.
class EPrintCancelled : public EPrinter {
 public:
  using EPrinter::EPrinter;
};

class TPrinter {
 public:
  TPrinter();
  virtual ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // A job: BeginDoc starts it with its first page, NewPage starts each further
  // page, EndDoc finishes it (the output is printed or written), Abort drops
  // it. BeginDoc while printing, and NewPage/EndDoc outside a job, throw
  // EPrinter; so does a device that cannot start or continue the job. Abort
  // outside a job does nothing.
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return printing_; }
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return page_; }  // 1 on the first page of a job

  // The printer's canvas. Its fonts are sized for DpiY(); pen, brush and font
  // persist across pages and jobs; it is bound to the page while printing
  // (drawing outside a job is ignored).
  TCanvas& Canvas();

  // Logical pixels per inch across and down (LOGPIXELSX / LOGPIXELSY).
  virtual int DpiX() const = 0;
  virtual int DpiY() const = 0;
  int PixelsPerInchX() const { return DpiX(); }
  int PixelsPerInchY() const { return DpiY(); }
  // Printable area of a page in device pixels (the canvas origin is its
  // top-left corner), for the current orientation.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  // The printable area in millimetres (HORZSIZE / VERTSIZE).
  virtual double PageWidthMM() const;
  virtual double PageHeightMM() const;

  virtual TPrinterOrientation Orientation() const { return orientation_; }
  // Throws EPrinter while printing.
  void SetOrientation(TPrinterOrientation o);

  std::string Title;  // GBK: the job's name in the queue

  // Where a job goes, as the printer list names it (GBK); empty for the fakes.
  virtual std::string Destination() const { return {}; }

  // What the printer set-up dialog works on; nullptr for the fakes.
  virtual TPrinterSetupSource* SetupSource() { return nullptr; }

 protected:
  // The device side of a job. StartJob returns the first page's target;
  // StartPage the next page's (the previous one is finished).
  virtual TCanvasTarget* StartJob() = 0;
  virtual TCanvasTarget* StartPage() = 0;
  virtual void FinishJob() = 0;
  virtual void DropJob() = 0;
  virtual void OrientationChanged(TPrinterOrientation) {}

 private:
  TCanvas canvas_;
  TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
  bool printing_ = false;
  bool aborted_ = false;
  int page_ = 0;
};

// The current printer: the program's printer object, created on first use
// (a TQtPrinter). SetPrinter replaces it (tests install a fake) and returns
// the previously installed one (nullptr for the program's own printer);
// SetPrinter(nullptr) returns to the program's own printer. The caller keeps
// ownership of what it installs.
TPrinter* Printer();
TPrinter* SetPrinter(TPrinter* printer);

// Installs a printer for one scope.
class TPrinterOverride {
 public:
  explicit TPrinterOverride(TPrinter& p) : prev_(SetPrinter(&p)) {}
  ~TPrinterOverride() { SetPrinter(prev_); }
  TPrinterOverride(const TPrinterOverride&) = delete;
  TPrinterOverride& operator=(const TPrinterOverride&) = delete;

 private:
  TPrinter* prev_;
};

// Prints through Qt's PDF writer: on a CUPS printer when one is configured,
// otherwise into a PDF file. Resolution: the device's own, 600 dpi for PDF
// output (settable). On a CUPS queue the paper is at first the queue's
// default, the resolution the queue's own and the margins its printable
// area; a job is drawn into a PDF file and submitted with libcups, and
// EndDoc raises EPrinter when the queue does not take it or the job fails.
// Every question to the server (the queues, a queue's PPD and facts, the
// hand-over) is asked aside (aside.h): the queues are first looked up when
// the object is made, without waiting; the first use waits for the answer
// while the window goes on.
// A job that would go into a PDF file for want of a printer, without a file
// named by SetOutputFileName, first asks for the file in a save dialog (the
// folder chosen last is offered again) and afterwards tells where it went;
// a cancelled dialog raises EPrintCancelled from BeginDoc.
class TQtPrinter : public TPrinter, public TPrinterSetupSource {
 public:
  TQtPrinter();
  ~TQtPrinter() override;

  int DpiX() const override;
  int DpiY() const override;
  int PageWidth() const override;
  int PageHeight() const override;
  // The printable corner's distance from the paper's corner in device
  // pixels (PHYSICALOFFSETX / PHYSICALOFFSETY).
  int PhysicalOffsetX() const;
  int PhysicalOffsetY() const;
  // The paper's exact size less the printable area's margins.
  double PageWidthMM() const override;
  double PageHeightMM() const override;
  // As the page has it (the set-up dialog may change it).
  TPrinterOrientation Orientation() const override;
  TPrinterSetupSource* SetupSource() override { return this; }
  TPrinterSetupData SetupNow() override;
  void PapersOf(TPrinterSetupData& d) override;
  void Apply(const TPrinterSetupData& d) override;

  // Copies of each job (collated or not) and the pages it prints ("2-3,5",
  // from 1; empty: all).
  void SetCopies(int copies, bool collate);
  void SetPageRanges(const std::string& ranges);

  void SetResolution(int dpi);
  // PDF output into this file (UTF-8 path); an empty name returns to the
  // configured printer, if any.
  void SetOutputFileName(const std::string& utf8Path);
  // The file named by SetOutputFileName was the one job's: it stays the
  // fallback file, and LookUpPrinters takes a printer configured since.
  void ReleaseOutputFile();
  bool PrintsToFile() const;
  // Printing into the fallback file for want of a printer: looks the
  // printers up again and takes the default one (else the first) when there
  // is one now. True when printing to a printer.
  bool LookUpPrinters();
  // Selects a configured printer by name (GBK); false when there is none such.
  bool SetPrinterName(const std::string& gbk);
  std::string PrinterName() const;  // GBK; empty for PDF output
  // The queue's name with its printer's make and model where they are known
  // ("lp203（Acme LP-203）"), or the PDF file a job would go into.
  std::string Destination() const override;
  // Page size of the paper in millimetres, portrait.
  void SetPaperSizeMM(double width, double height);
  // The file offered first when PDF output has no file chosen.
  static std::string DefaultPdfFileName();
  // The save dialog that asks for a PDF file.
  static TFileDialog PdfFileDialog();
  // The job the last EndDoc handed to a CUPS queue, taken once (Id 0: none);
  // the server holds its document, and its fate is followed afterwards.
  struct TQueuedJob {
    std::string Queue;  // UTF-8
    int Id = 0;
    int Pages = 0;  // the pages it puts on paper: those of the chosen ranges, times the copies
    // The document's first and last page printed (from 1), of Drawn pages drawn.
    int FirstPage = 0, LastPage = 0, Drawn = 0;
  };
  TQueuedJob TakeQueuedJob();

 protected:
  TCanvasTarget* StartJob() override;
  TCanvasTarget* StartPage() override;
  void FinishJob() override;
  void DropJob() override;
  void OrientationChanged(TPrinterOrientation o) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A page's dots (white paper, anything darker than mid-grey ink: the dots
// of Qt's ThresholdDither) as the one-bit picture a job on a monochrome
// queue carries: black and white in the order that keeps it one bit deep in
// the PDF document. inkBox, when given, gets the box of the page's dots
// that are not white paper (empty for a white page); only that box is
// thresholded.
QImage OneBitDots(const QImage& page, QRect* inkBox = nullptr);
// The same, taken out of the page: the page is white paper afterwards
// (written only where it had ink), ready for the next one.
QImage TakeOneBitDots(QImage& page);

// Records the drawing calls of every page.
class TRecordingPrinter : public TPrinter {
 public:
  // Resolution and printable portrait page in device pixels (default: A4 at 600 dpi).
  explicit TRecordingPrinter(int dpiX = 600, int dpiY = 600, int width = 4960, int height = 7016);

  int DpiX() const override { return dpiX_; }
  int DpiY() const override { return dpiY_; }
  int PageWidth() const override;
  int PageHeight() const override;
  void SetResolution(int dpiX, int dpiY) { dpiX_ = dpiX, dpiY_ = dpiY; }

  // The pages of the last finished job (an aborted job leaves none), and the
  // page being drawn while printing.
  std::vector<std::vector<TRecordingTarget::Op>> Pages;
  const TRecordingTarget& CurrentPage() const { return page_; }
  int JobsFinished = 0;
  int JobsAborted = 0;
  std::vector<std::string> JobTitles;  // of the finished jobs

 protected:
  TCanvasTarget* StartJob() override;
  TCanvasTarget* StartPage() override;
  void FinishJob() override;
  void DropJob() override;

 private:
  int dpiX_, dpiY_, width_, height_;
  TRecordingTarget page_;
  std::vector<std::vector<TRecordingTarget::Op>> job_;
};

// Renders every page into a white bitmap of the page size.
class TBitmapPrinter : public TPrinter {
 public:
  TBitmapPrinter(int dpi, int width, int height);

  int DpiX() const override { return dpi_; }
  int DpiY() const override { return dpi_; }
  int PageWidth() const override;
  int PageHeight() const override;

  std::vector<TBitmap> Pages;  // of the last finished job
  int JobsFinished = 0;

 protected:
  TCanvasTarget* StartJob() override;
  TCanvasTarget* StartPage() override;
  void FinishJob() override;
  void DropJob() override;

 private:
  int dpi_, width_, height_;
  std::vector<TBitmap> job_;
};

}  // namespace quillo
