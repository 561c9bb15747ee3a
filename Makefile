# beckon: a BBS door and the door library under it.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench format lint fuzz test-sanitize clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@./scripts/run-example.sh $(BUILD)

bench: deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBECKON_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@./bench/run.sh $(BUILD)-bench

# Real fuzzing with libFuzzer (clang): FUZZ_SECONDS per target, JOBS targets at a time.
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DBECKON_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target $$(cut -d' ' -f1 $(BUILD)-fuzz/fuzz-targets.txt)
	@./tests/fuzz/run-fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS) $(JOBS)

# The whole suite, end-to-end tests included, on an AddressSanitizer and
# UndefinedBehaviorSanitizer build: every finding ends its test. Some tests start the door
# with a library preloaded (faketime) ahead of the sanitizer's run-time, which is fine here.
SANITIZE_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:verify_asan_link_order=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-sanitize:
	@$(SANITIZE_ENV) $(MAKE) --no-print-directory test BUILD=$(BUILD)-sanitize CMAKE_FLAGS="-DBECKON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

lint: configure
	@git ls-files 'door/*.cpp' 'doorlib/*.cpp' 'platform/*.cpp' 'tools/*.cpp' | xargs clang-tidy -p $(BUILD) --quiet
	@cppcheck --quiet --enable=warning,performance,portability --inline-suppr --std=c++20 \
	    --error-exitcode=1 -I . door doorlib platform tools

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz
