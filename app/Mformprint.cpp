// The main window's print, preview and picture export commands: printing
// through the print dialog (into a PDF file when no printer is configured;
// a job on a CUPS queue is followed in the print status once the server
// holds it), the one-sheet preview, and the label as a BMP file or on the
// clipboard.
#include "app/Mform.h"

#include <algorithm>
#include <filesystem>

#include "app/Datapanel.h"
#include "app/Dpi.h"
#include "app/Preview.h"
#include "app/Printdlg.h"
#include "app/Printprogress.h"
#include "app/Printstatus.h"
#include "app/Sheetfit.h"
#include "platform/base/numtext.h"
#include "platform/base/paths.h"
#include "platform/print/printer.h"
#include "platform/base/qtext.h"
#include "platform/ui/plaintext.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- print, preview and export

namespace {

// The job's name in the queue: the label's file name.
std::string JobTitleFor(const std::string& label) {
  if (label.empty()) return "Quillo";
  return Utf8ToGbk(std::filesystem::path(GbkToUtf8(label)).filename().string());
}

// A job that did not print puts the bound table back on the record it
// started at. A job that ends later does so only while the table is still
// where the print left it: the user may have moved on.
class TTableRewind {
 public:
  explicit TTableRewind(TBarDesign& d) : design_(&d), table_(d.TableValid() ? d.Table : nullptr) {
    if (table_) start_ = table_->RecNo();
  }
  void Rewind() const {
    if (table_ && start_ > 0 && table_->Active()) table_->SetRecNo(start_);
  }
  // The print went on past what it printed: the table to the record after.
  void MoveTo(int recNo) {
    if (!table_ || !table_->Active()) return;
    table_->SetRecNo(recNo);
    end_ = table_->RecNo();
  }
  // After the print: where it left the table.
  void Printed() {
    if (table_ && table_->Active()) end_ = table_->RecNo();
  }
  void RewindIfUntouched() const {
    if (table_ && end_ > 0 && design_->Table == table_ && table_->Active() && table_->RecNo() == end_) Rewind();
  }
  int Start() const { return start_; }
  bool Bound() const { return table_ != nullptr; }

 private:
  TBarDesign* design_;
  TDataSet* table_ = nullptr;
  int start_ = 0, end_ = 0;
};

}  // namespace

void TForm1::TBPrintClick(QObject*) {
  // The printers are looked up again: a print server started since the
  // program did offers its queues now.
  if (auto* qt = dynamic_cast<TQtPrinter*>(Printer())) qt->LookUpPrinters();
  FrmPrintDlg->SetDpi(PrintDpi);
  if (FrmPrintDlg->ShowModal() != mrOk) return;
  PrintDpi = FrmPrintDlg->GetDpi();
  if (!FrmPrintDlg->CB->isChecked() && !SheetFitsOrAccepted()) return;
  // No printer configured: the sheets or plates go into a PDF file the user names.
  if (!PdfOutput.Prepare(*Printer(), PdfNameFor(FileName))) return;
  // The file was this job's only: the next print looks for a printer again.
  struct TRelease {
    TPdfOutput& Output;
    ~TRelease() { Output.Release(); }
  } release{PdfOutput};
  const TFrmPrintDlg& d = *FrmPrintDlg;
  Printer()->Title = JobTitleFor(FileName);
  TTableRewind rewind(*Paper);
  // The job is drawn page by page with the window answering between pages;
  // meanwhile the jobs followed wait (one that ends could move the table).
  TFrmPrintProgress progress(this);
  struct TDrawing {
    TBarDesign& Paper;
    TFrmPrintStatus* Status;
    bool Following;
    ~TDrawing() {
      Paper.OnPageDrawn = nullptr;
      if (Following) Status->Timer.start();
    }
  } drawing{*Paper, PrintStatus, PrintStatus && PrintStatus->Timer.isActive()};
  if (drawing.Following) PrintStatus->Timer.stop();
  Paper->OnPageDrawn = [&progress](int done, int pages) { return progress.PageDrawn(done, pages); };
  try {
    // The print walks the table: the grid catches up once at the end.
    const TWaitCursor wait;
    const TGridHold hold(DBGrid1);
    if (!d.CB->isChecked()) {
      Paper->Print(d.CSPages->Value(), d.CBCut->isChecked());
    } else {
      Paper->PrintB(d.CBC->isChecked(), d.CBM->isChecked(), d.CBY->isChecked(), d.CBK->isChecked(),
                    d.CBZX->isChecked(), d.CBFZ->isChecked(), d.CBJS->isChecked(), d.CBJX->isChecked(),
                    ReadLeadingInt(FromQ(d.CBDPI->currentText())));
    }
  } catch (const EPrinter&) {
    rewind.Rewind();
    // Cancelled while drawing: nothing reached the print service.
    if (progress.Cancelled()) return;
    throw;
  }
  progress.hide();
  PdfOutput.Tell();
  rewind.Printed();
  auto* qt = dynamic_cast<TQtPrinter*>(Printer());
  const TQtPrinter::TQueuedJob queued = qt ? qt->TakeQueuedJob() : TQtPrinter::TQueuedJob();
  if (queued.Id <= 0) return;
  // The server holds the job: the command is done, and the print status
  // tells what becomes of it.
  TJobRecords records;
  if (rewind.Bound() && !d.CB->isChecked() && Paper->PrintCount > 0 && queued.FirstPage > 0) {
    // The pages of the chosen ranges carry the records printed; the table
    // goes on at the record after the last of them.
    const int perPage = std::max(1, Paper->TagRows * Paper->TagCols);
    const int drawnLast = rewind.Start() + Paper->PrintCount - 1;
    records.First = rewind.Start() + (queued.FirstPage - 1) * perPage;
    records.Last = std::min(drawnLast, rewind.Start() + queued.LastPage * perPage - 1);
    records.PerPage = perPage;
    if (queued.LastPage < queued.Drawn) rewind.MoveTo(records.Last + 1);
  }
  if (!PrintStatus) PrintStatus = new TFrmPrintStatus(this);
  PrintStatus->Follow(std::make_unique<TJobFollower>(queued.Queue, Utf8ToGbk(queued.Queue), queued.Id,
                                                     queued.Pages, records),
                      [rewind](const TJobFollower& job) {
                        if (job.NothingPrinted()) rewind.RewindIfUntouched();
                      });
}

bool TForm1::SheetFitsOrAccepted() {
  // The page as the printer stands: its orientation is the one printed on.
  const bool landscape = Printer()->Orientation() == TPrinterOrientation::poLandscape;
  const std::string warning = SheetFitWarning(PageBlockOf(*Paper), PrinterPaperMM(landscape ? 1 : 0));
  if (warning.empty()) return true;
  switch (MessageBox(warning + G("\n\n是：照样打印；否：回到页面设置；取消：不打印。"), G("提示"),
                     TMsgButtons::YesNoCancel, TMsgIcon::Warning)) {
    case mrYes:
      return true;
    case mrNo:
      TBPageSetClick(nullptr);
      return false;
    default:
      return false;
  }
}

std::string TForm1::PdfNameFor(const std::string& label) const {
  if (label.empty()) return JoinPath(ProgramDir, "Quillo.pdf");
  std::filesystem::path p(GbkToUtf8(label));
  p.replace_extension(".pdf");
  return Utf8ToGbk(p.string());
}

void TForm1::TBPreviewClick(QObject*) {
  SetPlainText(FrmPreview->Panel1, ToQ(Paper->GetPageNote()));
  TCustomPreview& page = *FrmPreview->Paper;
  page.SetSize(Paper->GetPageWidth(), Paper->GetPageHeight());
  page.PrePaint();
  Paper->PreviewPage(&page.Bitmap.Canvas(), NPreview->isChecked());
  FrmPreview->ShowModal();
}

void TForm1::NBmpOutClick(QObject*) {
  if (!SavePDialog.Execute()) return;
  if (FrmDpi->ShowModal() != mrOk) return;
  // Always a Windows bitmap, whatever extension was chosen.
  Paper->SavePicture(FrmDpi->GetDpi(), SavePDialog.FileName);
}

void TForm1::NBmpCopyClick(QObject*) {
  if (FrmDpi->ShowModal() != mrOk) return;
  Paper->SavePictureToClip(FrmDpi->GetDpi());
}

}  // namespace quillo
