// zint's element sequence for a code: the judge of the module and
// narrow/wide sequences, with or without a canvas on our side.
#pragma once

#include <zint.h>

#include <string>
#include <vector>

namespace bartest {

// Element widths in modules of zint's first row, from the first bar to the last.
inline std::vector<int> ZintRuns(int symbology, const std::string& data, int inputMode = DATA_MODE) {
  zint_symbol* s = ZBarcode_Create();
  s->symbology = symbology;
  s->input_mode = inputMode;
  const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size()));
  std::vector<int> runs;
  if (rc < ZINT_ERROR) {
    auto bit = [&](int x) { return (s->encoded_data[0][x >> 3] >> (x & 7)) & 1; };
    int first = 0, last = s->width - 1;
    while (first < s->width && !bit(first)) ++first;
    while (last >= first && !bit(last)) --last;
    for (int x = first; x <= last;) {
      int n = 0;
      const int v = bit(x);
      while (x <= last && bit(x) == v) ++x, ++n;
      runs.push_back(n);
    }
  }
  ZBarcode_Delete(s);
  return runs;
}

}  // namespace bartest
