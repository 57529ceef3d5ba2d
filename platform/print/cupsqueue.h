// Facts of a CUPS queue that its PPD may not carry: the media it prints on by
// default and the printer's own make and model. A driverless queue (IPP
// Everywhere) has a PPD made from the printer's answers, whose default size
// need not be one of its sizes and whose model is a generic one; where the
// queue does not say, the printer behind it is asked. This header includes no
// Qt or CUPS header.
#pragma once

#include <string>
#include <vector>

#include "platform/print/cupsjob.h"  // TMediaMM

namespace quillo {

// The queues the server lists, and the default one (the user's own default
// of lpoptions or the environment first, else the server's; empty when
// none). Reached is false when the server could not be asked in time.
// Asked aside while the window goes on.
struct TCupsQueues {
  bool Reached = false;
  std::vector<std::string> Names;  // UTF-8
  std::string Default;             // UTF-8
};
TCupsQueues CupsQueues();

// A paper a queue offers, as its PPD lists it.
struct TQueuePaper {
  std::string Key;   // the PPD's name of the size: the job's media
  std::string Name;  // UTF-8: the PPD's words for it
  double Width = 0, Height = 0;                     // points, upright
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // unprintable edges, points, upright
};

// What printing on a queue needs to know, from one look-up: its papers and
// the one it prints on at first (the user's own default among them), its resolution, whether it prints in colour and
// the server's (or the printer's) default media. Known is false when the
// server did not give the queue's PPD in time (or it has none).
struct TQueueFacts {
  bool Known = false;
  std::vector<TQueuePaper> Papers;
  int Default = -1;  // index into Papers, -1: none marked
  // The unprintable edges of a size of the job's own (points).
  double CustomLeft = 0, CustomTop = 0, CustomRight = 0, CustomBottom = 0;
  int Dpi = 0;       // 0: not said
  bool Colour = true;
  std::vector<TMediaMM> Media;  // as CupsDefaultMedia
};
TQueueFacts CupsQueueFacts(const std::string& queueUtf8);

// The media the queue would print on, in millimetres, most trusted first:
// the queue's media-col-default, media-default, media-ready and
// media-col-ready, then the same asked of the printer of a driverless queue.
// The caller takes the first one the queue lists. Empty when nobody says.
std::vector<TMediaMM> CupsDefaultMedia(const std::string& queueUtf8);

// The printer's make and model (UTF-8) as the printer itself names it: the
// queue's printer-make-and-model, or, for a driverless queue whose model is
// the generic one, the printer's own printer-make-and-model (else its
// printer-info). Empty when nothing is known (a driverless printer that
// does not answer: the generic model names none).
std::string CupsPrinterModel(const std::string& queueUtf8);

// The queue as a person knows it: its name, and its printer's make and model
// when they are known and say more than the name ("lp203（Acme LP-203）").
// GBK.
std::string CupsQueueTitle(const std::string& queueUtf8);

}  // namespace quillo
