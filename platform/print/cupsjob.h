// Jobs on a CUPS queue through libcups: the queue's own facts, a PDF file
// submitted as one job, and what the server says of the job afterwards (its
// state, the pages it counted, the printer's state), which the job follower
// (jobfollow.h) tells the user. This header includes no Qt or CUPS header.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillo {

// The IPP URI of a local queue on the current server.
std::string CupsQueueUri(const std::string& queueUtf8);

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
};

// Hands the job to the server and returns its id once the server holds
// the whole document (or took it whole and did not answer in time: the
// follower asks); what becomes of it is followed afterwards (TJobFollower).
// The exchange runs aside while the window goes on; when it makes no
// progress for kHandOverQuietSec (a server that took the connection and
// says nothing, however libcups waits), the hand-over ends as not printed,
// and whatever job the server makes of it later is cancelled. Throws
// EPrinter (GBK, naming the printer and what went wrong) when the server
// cannot be reached, does not answer, or the queue refuses the job or its
// document; a job the server took in part is cancelled first. Control
// characters of the title become spaces (CUPS would keep them raw, and IPP
// clients reject that).
int HandOverCupsJob(const TCupsJob& job);
constexpr int kHandOverQuietSec = 15;

// The job's title as it goes to the server: control characters (C0, DEL and
// C1) replaced by spaces.
std::string CleanJobTitle(const std::string& utf8);

// What the server says of a job and of its queue at one moment. These
// calls wait for the network with deadlines of a few seconds: the window's
// thread asks them aside (aside.h).
struct TCupsJobFacts {
  bool Reached = false;   // the server answered
  bool Silent = false;    // it took the connection and said nothing in time (stopped, hung)
  std::string Error;      // UTF-8: the reason it did not (libcups's words)
  bool Found = false;     // the server knows the job
  int State = 0;          // job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7 cancelled, 8 aborted, 9 completed
  std::string Reasons;    // job-state-reasons, comma-separated
  std::string HoldUntil;  // job-hold-until
  int Done = 0;           // pages the server counted as done (job-impressions-completed, else media sheets)
  std::string JobMessage;  // job-printer-state-message
  bool QueueFound = false;
  int PrinterState = 0;  // printer-state: 3 idle, 4 processing, 5 stopped
  std::string PrinterReasons;  // printer-state-reasons, comma-separated
  std::string PrinterMessage;  // printer-state-message
  std::string HoldDefault;     // job-hold-until-default of the queue
  bool Accepting = true;
};
TCupsJobFacts ReadCupsJob(const std::string& queueUtf8, int id);

// Asks the server to cancel the job (it stays in the server's history).
// True when the server took the request or no longer holds a job that could
// print; false when it could not be reached.
bool CancelCupsJob(const std::string& queueUtf8, int id);

}  // namespace quillo
