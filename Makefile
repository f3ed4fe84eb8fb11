# make run: install what is missing, build, open the demo book.
# make test: install what is missing, build, run every test (also under ASan and UBSan), and each
# fuzz target over its kept inputs and for 10 s more.
# make fuzz: each fuzz target for FUZZ_SECONDS (60) on FUZZ_JOBS processes.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(shell echo $$(( ($$(nproc) + 1) / 2 )))
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifneq ($(CI),)
CMAKE_FLAGS += -DQUIRE_WERROR=ON
endif

.PHONY: all deps build asan run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DQUIRE_SANITIZE=ON -DQUIRE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) --target quire_unit_tests

# The demo book is read from a copy, so that what it saves on exit stays out of the source tree;
# remove $(BUILD)/demo to start it afresh.
run: build
	@mkdir -p $(BUILD)/demo && cp -rn examples/demo/. $(BUILD)/demo/
	cd $(BUILD)/demo && ../quire

test: build asan fuzz-build
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure
	cd $(BUILD) && ctest --output-on-failure
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $$(nproc)

# The fuzz targets are built apart, with clang and libFuzzer.
.PHONY: fuzz-build fuzz
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD)

fuzz: fuzz-build
	bash tests/fuzz/run.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
