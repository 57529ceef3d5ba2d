/*
 * Walks a container one name at a time, exact match first and then ignoring ASCII case, and reads
 * the member found in blocks up to a limit.
 */
#include "sheets/Sheetparts.h"

#include <glib.h>
#include <gsf/gsf-utils.h>

#include <algorithm>

namespace quillo {

void InitGsf() {
  // A static local's initializer runs once, even when threads race; the comma gives the void call
  // a value.
  static const bool booted = (gsf_init(), true);
  (void)booted;
}

GsfInput* ChildNoCase(GsfInfile* parent, const char* name) {
  if (!parent || !name) return nullptr;
  if (GsfInput* exact = gsf_infile_child_by_name(parent, name)) return exact;
  const int n = gsf_infile_num_children(parent);
  for (int k = 0; k < n; ++k) {
    const char* other = gsf_infile_name_by_index(parent, k);
    if (other && g_ascii_strcasecmp(other, name) == 0) return gsf_infile_child_by_index(parent, k);
  }
  return nullptr;
}

GsfInput* MemberByPath(GsfInfile* root, const std::string& path) {
  if (!root) return nullptr;
  // The extra reference lets each step unref its container while the caller keeps root.
  GsfInput* at = GSF_INPUT(g_object_ref(root));
  size_t start = 0;
  while (at && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? path.size() + 1 : slash + 1;
    // Leading, doubled or trailing slashes are skipped.
    if (name.empty()) continue;
    GsfInput* next = GSF_IS_INFILE(at) ? ChildNoCase(GSF_INFILE(at), name.c_str()) : nullptr;
    g_object_unref(at);
    at = next;
  }
  // A folder is no member.
  if (at && GSF_IS_INFILE(at) && gsf_infile_num_children(GSF_INFILE(at)) > 0) {
    g_object_unref(at);
    return nullptr;
  }
  return at;
}

bool ReadAll(GsfInput* in, size_t limit, std::string& out) {
  if (!in) return false;
  guint8 buf[65536];
  size_t got = 0;
  for (;;) {
    const gsf_off_t left = gsf_input_remaining(in);
    if (left <= 0) return true;
    const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, sizeof buf));
    // Checked before reading: with limit 100000 and 150000 bytes left, the second block would make
    // 131072, so it fails with the first 65536 still in out.
    if (got + n > limit || !gsf_input_read(in, n, buf)) return false;
    out.append(reinterpret_cast<const char*>(buf), n);
    got += n;
  }
}

}  // namespace quillo
