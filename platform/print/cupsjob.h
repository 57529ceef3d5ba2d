// Jobs on a CUPS queue through libcups: the queue's own resolution, and a PDF
// file submitted as one job whose fate is followed until CUPS has finished
// it, so that a job that was refused, stopped or aborted is told to the user
// instead of being lost. This header includes no Qt or CUPS header.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillo {

// The queue's default resolution in dots per inch (across; the drivers this
// program meets print square dots), 0 when the server does not say.
int CupsQueueResolution(const std::string& queueUtf8);

// Whether the queue prints in colour; true when the server does not say.
bool CupsQueueColour(const std::string& queueUtf8);

// A media size in millimetres (exact, where the PPD gives whole points).
struct TMediaMM {
  double Width = 0, Height = 0;
};

struct TCupsJob {
  std::string Queue;  // UTF-8 destination name
  std::string Title;  // UTF-8 job name
  std::string PdfFile;  // UTF-8 path of the document
  std::vector<std::pair<std::string, std::string>> Options;  // job template options
  // How long to follow the job after its document was sent; a job still
  // queued or printing then counts as accepted.
  int WaitSeconds = 60;
};

// Submits the job and follows it. Throws EPrinter (GBK, naming the printer
// and what went wrong) when the server cannot be reached, the queue refuses
// the job, or the job ends stopped, cancelled or aborted, or contact with
// the server is lost before it has printed. Returns the job's id.
int SubmitCupsJob(const TCupsJob& job);

}  // namespace quillo
