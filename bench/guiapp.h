// The application object the drawing benchmarks need (fonts, paint devices);
// the benchmark main creates none. Created once, on the offscreen platform
// unless another one is chosen.
#pragma once

#include <QApplication>
#include <QInputDevice>
#include <cstdlib>
#include <memory>

namespace quillo::bench {

inline void EnsureGuiApp() {
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quillo_bench";
    static char* argv[] = {name, nullptr};
    // Qt's list of input devices made first, so that it outlives the
    // application, which removes its devices from it at exit.
    (void)QInputDevice::devices();
    return std::make_unique<QApplication>(argc, argv);
  }();
}

}  // namespace quillo::bench
