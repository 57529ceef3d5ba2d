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
