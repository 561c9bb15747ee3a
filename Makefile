# beckon: a BBS door and the door library under it.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local
DEPS    = ./scripts/install-deps.sh
TESTS   = ./scripts/run-tests.sh
# cmake --build runs make inside make; its folder changes are not news.
MAKEFLAGS += --no-print-directory

.PHONY: all configure build test run install uninstall package bench link-order code-map format lint fuzz test-sanitize test-tsan clean

all: build

# A build folder made by make or make run leaves the test suite out, so a door needs none
# of the test tools; make test turns it on (and it stays on for that folder).
FIRST_CONFIGURE = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
configure:
	@$(DEPS) build
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(FIRST_CONFIGURE) $(CMAKE_FLAGS) >/dev/null

# The programs and their man pages, nothing of the tests.
build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target programs

test:
	@$(DEPS) build test
	@cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS) >/dev/null
	@$(TESTS) $(BUILD) $(JOBS)

run: build
	@./scripts/run-example.sh $(BUILD)

# cmake --install: PREFIX (default /usr/local) and DESTDIR as usual; a release build
# (CMAKE_FLAGS=-DCMAKE_BUILD_TYPE=Release) installs stripped programs. As root in a build
# folder of another user's (sudo make install after their make), the build runs as that
# user and the lists of what went where that cmake --install writes into the folder are
# handed back to them, so nothing in it becomes root's.
BUILD_OWNER = $(shell [ "$$(id -u)" = 0 ] && stat -c %U $(BUILD) 2>/dev/null | grep -vx root)
INSTALL_LISTS = $(BUILD)/install_manifest.txt $(BUILD)/install_folders.txt
install:
	@$(if $(BUILD_OWNER),runuser -u $(BUILD_OWNER) --) $(MAKE) --no-print-directory build
	@cmake --install $(BUILD)
	@$(if $(BUILD_OWNER),chown --reference=$(BUILD) $(INSTALL_LISTS))

# Takes away what make install put in place (DESTDIR as usual), and the folders it made
# that are empty then.
uninstall:
	@./scripts/uninstall.sh $(BUILD)

# A Debian package of a release build for /usr, in build-package/, and what lintian says
# of it (an error of its fails the target). MAINTAINER='Jane Sysop <jane@bbs.example.org>'
# names the package's maintainer (kept in build-package for the next runs).
MAINTAINER ?=
package:
	@$(DEPS) build package
	@cmake -S . -B $(BUILD)-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DCMAKE_INSTALL_PREFIX=/usr $(if $(MAINTAINER),"-DBECKON_MAINTAINER=$(MAINTAINER)") \
	    $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-package -j $(JOBS) --target programs
	@rm -f $(BUILD)-package/*.deb
	@cd $(BUILD)-package && cpack -G DEB
	@lintian $(BUILD)-package/*.deb
	@ls $(BUILD)-package/*.deb

bench:
	@$(DEPS) build bench
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBECKON_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@./bench/run.sh $(BUILD)-bench

# cmake/beckon.order from a release build run under callgrind (valgrind): the functions a
# door session runs, which the linker lays out together. Run again after large changes.
link-order:
	@$(DEPS) build bench order
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBECKON_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target beckon link_order
	@$(BUILD)-bench/bin/link_order --beckon $(BUILD)-bench/bin/beckon \
	    --example examples/gap --out cmake/beckon.order

# Real fuzzing with libFuzzer (clang): FUZZ_SECONDS per target, JOBS targets at a time.
FUZZ_SECONDS ?= 60
fuzz:
	@$(DEPS) build test fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DBECKON_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target $$(cut -d' ' -f1 $(BUILD)-fuzz/fuzz-targets.txt)
	@./tests/fuzz/run-fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS) $(JOBS)

# The whole suite, end-to-end tests included, on an AddressSanitizer and
# UndefinedBehaviorSanitizer build: every finding ends its test. Some tests start the door
# with a library preloaded (faketime) ahead of the sanitizer's run-time, which is fine here.
SANITIZE_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:verify_asan_link_order=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-sanitize:
	@$(SANITIZE_ENV) $(MAKE) --no-print-directory test BUILD=$(BUILD)-sanitize \
	    CMAKE_FLAGS="$(CMAKE_FLAGS) -DBECKON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# The tests labelled threads (tests/CMakeLists.txt: the lines, the clock, the signals, the
# shell and the real door's threads) on a ThreadSanitizer build of their own (build-tsan):
# any access to shared state without the order the locks and atomics give it ends its
# test. ThreadSanitizer's own wait of a second at the exit of a program whose other threads
# still run is left out: tests time the door's end.
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:atexit_sleep_ms=0
test-tsan:
	@$(DEPS) build test
	@cmake -S . -B $(BUILD)-tsan -DBUILD_TESTING=ON $(CMAKE_FLAGS) -DBECKON_TSAN=ON \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(TSAN_ENV) $(TESTS) $(BUILD)-tsan $(JOBS) -L threads

# docs/CODE-MAP.md from each source file's first comment line; make test fails while the
# committed map and the tree differ.
code-map:
	@./scripts/code-map.sh . >docs/CODE-MAP.md.new && mv docs/CODE-MAP.md.new docs/CODE-MAP.md \
	    || { rm -f docs/CODE-MAP.md.new; exit 1; }

format:
	@$(DEPS) format
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

lint: configure
	@$(DEPS) lint
	@git ls-files 'door/*.cpp' 'doorlib/*.cpp' 'platform/*.cpp' 'tools/*.cpp' | xargs clang-tidy -p $(BUILD) --quiet
	@cppcheck --quiet --enable=warning,performance,portability --inline-suppr --std=c++20 \
	    --error-exitcode=1 -I . door doorlib platform tools

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-tsan $(BUILD)-fuzz $(BUILD)-package
