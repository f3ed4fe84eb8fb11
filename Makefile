# make run: install what is missing, build, open the demo book.
# make lint: the style checks, clang-format and clang-tidy; any finding fails.
# make test: install what is missing, lint, build, run every test (also under ASan and UBSan), and
# each fuzz target over its kept inputs and for 10 s more.
# make fuzz: each fuzz target (or those FUZZ_TARGETS names) for FUZZ_SECONDS (60) on FUZZ_JOBS
# processes.
# make deb: the Debian packages, in $(DEB_OUT); make deb-check: those, checked and tried.
# make package-counts: how many packages each set of install-deps.sh adds to a minimal Debian.
# make check-arm64: an arm64 build in $(ARM64_BUILD), its tests under qemu-user, its screens
# against the native ones.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
RUN_BUILD ?= build-run
DEB_OUT ?= build-deb
ARM64_BUILD ?= build-arm64
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_JOBS ?= $(shell echo $$(( ($$(nproc) + 1) / 2 )))
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifneq ($(CI),)
CMAKE_FLAGS += -DQUIRE_WERROR=ON
endif

JOBS ?= $(shell nproc)

.PHONY: all deps configure build asan lint run test fuzz-configure fuzz-build fuzz bench deb deb-check check-arm64 clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DQUIRE_SANITIZE=ON -DQUIRE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) --target quire_unit_tests quire-check

# clang-tidy reads the compile commands of the configured build; nothing needs building first.
lint: configure fuzz-configure
	@bash scripts/lint.sh $(BUILD) $(FUZZ_BUILD)

# Only quire and what it needs: no tests, no benchmarks. The demo book is read from a copy, so
# that what it saves on exit stays out of the source tree; remove $(RUN_BUILD)/demo to start it
# afresh.
run:
	@bash scripts/install-deps.sh run
	@cmake -S . -B $(RUN_BUILD) $(CMAKE_FLAGS) -DQUIRE_TESTS=OFF -DQUIRE_BENCH=OFF >/dev/null
	@cmake --build $(RUN_BUILD)
	@mkdir -p $(RUN_BUILD)/demo && cp -rn examples/demo/. $(RUN_BUILD)/demo/
	cd $(RUN_BUILD)/demo && ../quire

# Each case runs in a process of its own, many at once; those on real terminals and devices alone.
test: lint build asan fuzz-build
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets are built apart, with clang and libFuzzer.
fuzz-configure: deps
	@CC=clang-14 CXX=clang++-14 cmake -S tests/fuzz -B $(FUZZ_BUILD) $(CMAKE_FLAGS) >/dev/null

fuzz-build: fuzz-configure
	@cmake --build $(FUZZ_BUILD)

fuzz: fuzz-build
	bash tests/fuzz/run.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

bench: build
	bash bench/run.sh

deb:
	@bash scripts/install-deps.sh deb
	@bash scripts/build-deb.sh $(DEB_OUT)

deb-check: deb
	@bash scripts/check-deb.sh $(DEB_OUT)

.PHONY: package-counts
package-counts:
	@bash scripts/package-counts.sh

check-arm64:
	@bash scripts/install-deps.sh arm64
	@bash scripts/check-arm64.sh $(ARM64_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(RUN_BUILD) $(DEB_OUT)
