// The system's reason for a failed file operation, worded in Chinese (GBK).
#pragma once

#include <string>

namespace quillo {

// An errno value in Chinese; 0 reads as an unknown reason.
std::string SystemReason(int error);

}  // namespace quillo
