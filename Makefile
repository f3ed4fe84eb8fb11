# make run: install what is missing, build, open the demo book.
# make lint: the style checks, clang-format and clang-tidy; any finding fails.
# make test: install what is missing, lint, build, run every test (also under ASan and UBSan).
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifneq ($(CI),)
CMAKE_FLAGS += -DQUIRE_WERROR=ON
endif

JOBS ?= $(shell nproc)

.PHONY: all deps configure build asan lint run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DQUIRE_SANITIZE=ON -DQUIRE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) --target quire_unit_tests

# clang-tidy reads the compile commands of the configured build; nothing needs building first.
lint: configure
	@bash scripts/lint.sh $(BUILD)

# The demo book is read from a copy, so that what it saves on exit stays out of the source tree;
# remove $(BUILD)/demo to start it afresh.
run: build
	@mkdir -p $(BUILD)/demo && cp -rn examples/demo/. $(BUILD)/demo/
	cd $(BUILD)/demo && ../quire

# Each case runs in a process of its own, many at once; those on real terminals and devices alone.
test: lint build asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
