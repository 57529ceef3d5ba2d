# Quillo: one-command set-up, build, test and run on Debian.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

PKGS := cmake ninja-build g++ pkg-config ccache locales \
        qt6-base-dev libgl-dev fonts-wqy-zenhei \
        libgtest-dev libgmock-dev libbenchmark-dev \
        libsqlite3-dev libjpeg-dev libzxing-dev libzint-dev zint libzbar-dev \
        libshp-dev pxlib-dev libxlsxwriter-dev libgsf-1-dev libxml2-dev libssl-dev \
        desktop-file-utils shared-mime-info \
        qt6-translations-l10n \
        xvfb xauth openbox xdotool x11-utils poppler-utils qpdf zbar-tools imagemagick python3 libx11-6 libxfixes3 \
        cups cups-filters cups-client cups-bsd libcups2-dev ghostscript xdg-utils libglib2.0-bin \
        cups-ipp-utils avahi-daemon dbus-daemon util-linux \
        libfile-mimeinfo-perl

# What make fuzz needs besides: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PKGS := clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
CMAKE_FLAGS := -G Ninja $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all deps configure build test test-asan run medium bench fuzz fuzz-deps clean

all: build

# Installs only the Debian packages that are missing; a no-op when all are present.
deps:
	@missing=""; for p in $(PKGS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$$' || $(SUDO) localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || true

# The test build is optimised without debug info and the sanitizer build keeps
# line tables only: debug info dominates the compile time of a clean build.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2

$(BUILD_ASAN)/build.ninja:
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug '-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1' '-DCMAKE_C_FLAGS_DEBUG=-O0 -g1' -DQUILLO_SANITIZE=ON -DQUILLO_BENCH=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build test-asan
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Starts Quillo on a sample label. The samples are copied into $(RUN_DIR) once
# (edits made there are kept); the program runs in that folder, which is its
# program folder (Quillo.ini is written there), with its registry store and
# other configuration under $(RUN_DIR)/config: the repository stays unchanged.
RUN_DIR     ?= $(BUILD)/run
RUN_LABEL   ?= membercard.tag

run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target Quillo
	@mkdir -p $(RUN_DIR)/config
	@cp -n samples/*.tag $(RUN_DIR)/
	@mkdir -p $(RUN_DIR)/data && cp -n samples/data/* $(RUN_DIR)/data/
	@cp samples/help.hlp $(RUN_DIR)/
	cd $(RUN_DIR) && XDG_CONFIG_HOME="$$PWD/config" "$(abspath $(BUILD))/app/Quillo" $(RUN_LABEL)

# The installation medium in $(BUILD)/medium: the installer Setup beside its
# archive Setup.pak, made from the Release build. Install with $(BUILD)/medium/Setup.
medium: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target medium

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen "$$b"; done

# The fuzz targets built with clang and libFuzzer (plus ASan and UBSan), each
# run for FUZZ_SECONDS on a copy of its corpus in $(BUILD_FUZZ)/corpus (the
# seeds in fuzz/corpus stay as they are). A target that stops on a finding is
# started again until its time is used up (fuzz/run_target.sh). Findings are
# written as $(BUILD_FUZZ)/findings/<target>/crash-* and the like; the summary
# names the inputs each target executed, and the run fails at the end when
# any target found something.
FUZZ_CMAKE := -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
              $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache) \
              -DCMAKE_BUILD_TYPE=Debug '-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1' '-DCMAKE_C_FLAGS_DEBUG=-O1 -g1' \
              -DQUILLO_FUZZ=ON -DQUILLO_BENCH=OFF

$(BUILD_FUZZ)/build.ninja:
	cmake -S . -B $(BUILD_FUZZ) $(FUZZ_CMAKE)

fuzz-deps: deps
	@$(MAKE) --no-print-directory deps PKGS="$(FUZZ_PKGS)"

fuzz: fuzz-deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers
	@failed=""; summary=""; for src in fuzz/fuzz_*.cpp; do \
	  t=$$(basename $$src .cpp); \
	  mkdir -p $(BUILD_FUZZ)/corpus/$$t $(BUILD_FUZZ)/findings/$$t; \
	  cp -n fuzz/corpus/$$t/* $(BUILD_FUZZ)/corpus/$$t/ 2>/dev/null; \
	  echo "== $$t: $(FUZZ_SECONDS) s"; \
	  line=$$(QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    sh fuzz/run_target.sh $(BUILD_FUZZ)/fuzz/$$t $(FUZZ_SECONDS) $(BUILD_FUZZ)/corpus/$$t $(BUILD_FUZZ)/findings/$$t \
	      -timeout=30 -rss_limit_mb=4096 -max_len=65536) || failed="$$failed $$t"; \
	  echo "$$line"; summary="$$summary$$line\n"; \
	done; \
	printf "== summary\n%b" "$$summary"; \
	if [ -n "$$failed" ]; then echo "findings:$$failed (see $(BUILD_FUZZ)/findings)"; exit 1; fi

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
