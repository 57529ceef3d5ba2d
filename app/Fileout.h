// Where the main window's output files go: the PDF file that stands in for a
// printer when none is configured, and the reason a file could not be written.
#pragma once

#include <exception>
#include <string>

#include "platform/ui/ui.h"

namespace quillo {

class TPrinter;

// The system's reason (GBK, Chinese where known) of a failed save: the
// folder missing, read-only or not writable, the disk full.
std::string SaveFailureReason(const std::exception& failure);

// Print commands on a printer object that has no printer behind it (no CUPS
// queue) write a PDF file instead. Before each job the user names the file
// in a save dialog (the last folder is offered again, an existing file is
// replaced only when confirmed); afterwards the user is told where it went.
class TPdfOutput {
 public:
  TPdfOutput();

  TFileDialog Dialog{TFileDialog::Save};

  // Whether the printer writes a PDF file for want of a printer.
  static bool PrintsToFile(TPrinter& printer);
  // Before a job on printer: false when the user cancelled the file dialog
  // (nothing is to be printed). suggested (GBK) names the file offered first
  // (its folder is not used once a folder was chosen). A printer that prints
  // is left alone: true.
  bool Prepare(TPrinter& printer, const std::string& suggested);
  // After the job: the message naming the file, when Prepare chose one.
  void Tell();
  // After the job, whether it printed or not: the file chosen was that job's
  // only, and the next job looks for a printer again.
  void Release();

 private:
  std::string chosen_;  // GBK; empty: no file chosen for the current job
  TPrinter* printer_ = nullptr;  // the printer Prepare named the file on
};

}  // namespace quillo
