# Build, run and test Tolvo. `make run` and `make test` install what they need first.
SHELL := /bin/bash
ROOT := $(abspath .)
BUILD := $(ROOT)/build
APP := $(BUILD)/app
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
export CTEST_OUTPUT_ON_FAILURE := 1

.PHONY: all setup build run test web agent runtime native native-tests fuzz fuzz-build test-native test-gui test-web \
        test-agent test-fuzz test-e2e test-display install install-staged uninstall package bench clean format format-check dev

all: build

setup:
	@scripts/setup.sh

# ---- the page ---------------------------------------------------------------------
WEB_SOURCES := $(shell find web/src web/public web/index.html web/package.json web/vite.config.ts web/tsconfig*.json -type f 2>/dev/null) \
               agent/src/job_sites.json agent/src/shared.json
web/dist/index.html: $(WEB_SOURCES) web/package-lock.json
	cd web && npm run build
	@touch $@
web: web/dist/index.html

# ---- the agent --------------------------------------------------------------------
AGENT_SOURCES := $(shell find agent/src agent/package.json agent/tsconfig*.json -type f 2>/dev/null)
agent/dist/index.js: $(AGENT_SOURCES) agent/package-lock.json
	cd agent && npm run build
	@touch $@
$(APP)/sidecar/dist/index.js: agent/dist/index.js
	rm -rf $(APP)/sidecar && mkdir -p $(APP)/sidecar
	cp -r agent/dist $(APP)/sidecar/dist
	cp agent/package.json agent/package-lock.json $(APP)/sidecar/
	cd $(APP)/sidecar && npm ci --omit=dev --no-audit --no-fund --loglevel=error --ignore-scripts
	@touch $@
agent: $(APP)/sidecar/dist/index.js

# The agent's runtime, shipped with the program: the Node.js it is built and tested with.
runtime:
	@scripts/bundle_node.sh $(APP)

# ---- native -----------------------------------------------------------------------
native: web
	cmake -S native -B $(BUILD)/native $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_APP_DIR=$(APP) \
	  -DTOLVO_WEB_DIST=$(ROOT)/web/dist >/dev/null
	cmake --build $(BUILD)/native -j $(JOBS)

# The native tests are built once, with AddressSanitizer and UndefinedBehaviorSanitizer.
native-tests:
	cmake -S native -B $(BUILD)/native-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLVO_BUILD_APP=OFF \
	  -DTOLVO_BUILD_TESTS=ON -DTOLVO_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/native-asan -j $(JOBS)

fuzz-build:
	cmake -S native -B $(BUILD)/native-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_BUILD_APP=OFF \
	  -DTOLVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(BUILD)/native-fuzz -j $(JOBS)

build: setup web agent runtime native

run: build
	$(APP)/tolvo

# The development build, build/app/tolvo-dev, shows the page from its dev server
# (http://localhost:1420/, hot reload) instead of the embedded files; both end together.
dev: setup web agent runtime
	cmake -S native -B $(BUILD)/native-dev $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLVO_DEV=ON -DTOLVO_APP_DIR=$(APP) \
	  -DTOLVO_WEB_DIST=$(ROOT)/web/dist >/dev/null
	cmake --build $(BUILD)/native-dev -j $(JOBS) --target tolvo
	scripts/dev.sh $(APP)/tolvo-dev

# ---- tests ------------------------------------------------------------------------
test: setup build native-tests fuzz-build install-staged
	$(MAKE) format-check
	$(MAKE) test-native
	$(MAKE) test-fuzz
	$(MAKE) test-web
	$(MAKE) test-agent
	TOLVO_APP_DIR="$(APP)" tests/install/check.sh
	scripts/with_display.sh $(MAKE) test-display
	@echo "all tests passed"

test-native:
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(BUILD)/native-asan/unit_tests --gtest_brief=1

# Each fuzzer for FUZZ_SECONDS on its seeds and a corpus that grows under build/:
# `make fuzz FUZZ_SECONDS=3600` for a long run; the test command runs each briefly.
FUZZ_SECONDS ?= 600
fuzz: fuzz-build
	scripts/fuzz.sh $(BUILD)/native-fuzz $(FUZZ_SECONDS)

test-fuzz:
	scripts/fuzz.sh $(BUILD)/native-fuzz 15

test-web:
	cd web && npm test

test-agent:
	cd agent && npm test

# Everything that needs a display runs inside one Xvfb and one session bus.
test-display:
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(ROOT)/native/tests/gui/ubsan.supp \
	  TOLVO_APP_BIN=$(APP)/tolvo $(BUILD)/native-asan/gui_tests --gtest_brief=1
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(ROOT)/native/tests/gui/ubsan.supp \
	  TOLVO_TEST_DEV_BUILD=1 $(BUILD)/native-asan/gui_tests --gtest_brief=1 --gtest_filter='Origin.*'
	cd web && npm run test:browser
	cd tests/e2e && TOLVO_APP_BIN=$(STAGED)$(PREFIX)/lib/tolvo/tolvo npm test

PREFIX ?= /usr/local
install: build
	TOLVO_APP_DIR="$(APP)" scripts/install.sh "$(DESTDIR)" "$(PREFIX)"

uninstall:
	scripts/uninstall.sh "$(DESTDIR)" "$(PREFIX)"

# The whole-app tests run against an installed copy, staged under build/.
STAGED := $(BUILD)/staged
install-staged: build
	rm -rf $(STAGED)
	TOLVO_APP_DIR="$(APP)" scripts/install.sh "$(STAGED)" "$(PREFIX)" >/dev/null

# A Debian package of the same files, in build/package/.
package: build
	scripts/package.sh $(BUILD)/package

# Benchmarks measure and print one table; they are not part of the tests.
bench: build
	scripts/with_display.sh bench/run.sh

# native/.clang-format is the style; the test command checks it like the page's.
format:
	clang-format -i $$(git ls-files 'native/*.cpp' 'native/*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files 'native/*.cpp' 'native/*.h')

clean:
	rm -rf $(BUILD)
