# The two everyday commands: `make run` builds and starts the app, `make test` builds and runs
# every test (the sanitizer build included). Both install missing system packages first.
JOBS ?= $(shell nproc)
UI_DIR := apps/larkspan/ui
DIST_DIR := apps/larkspan/dist
RELEASE := build/release
ASAN := build/asan
TSAN := build/tsan
APP := $(RELEASE)/apps/larkspan/native/larkspan

.PHONY: run test check deps ui configure-release app release asan tsan test-release test-asan test-threads bench bench-ui fuzz \
  format clean

deps:
	@bash scripts/install-deps.sh

ui: deps
	@bash scripts/build-ui.sh

configure-release: ui
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release

# The app alone: what `make run` needs, without the tests and benchmarks.
app: configure-release
	cmake --build $(RELEASE) -j $(JOBS) --target larkspan

release: configure-release
	cmake --build $(RELEASE) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPAN_SANITIZE=ON \
	  -DLARKSPAN_BENCH=OFF -DLARKSPAN_APP=OFF -DLARKSPAN_E2E=OFF
	cmake --build $(ASAN) -j $(JOBS)

test-release: release
	cd $(RELEASE) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan: asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 900

# The native tests that run threads (watcher, command threads, stores), under the thread sanitizer.
tsan: deps
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPAN_SANITIZE_THREADS=ON \
	  -DLARKSPAN_BENCH=OFF -DLARKSPAN_APP=OFF -DLARKSPAN_E2E=OFF
	cmake --build $(TSAN) -j $(JOBS) --target larkspan_native_tests larkspan_lib_tests shell_tests

test-threads: tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN)/apps/larkspan/native/larkspan_native_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN)/apps/larkspan/native/larkspan_lib_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN)/packages/shell/shell_tests

test: test-release test-asan test-threads

# Lint, formatting, type and layering checks of the whole tree; fails on the first kind that fails.
check: deps
	@bash scripts/check.sh

run: app
	@exec $(APP)

bench: release
	@for b in $(RELEASE)/packages/*/*_bench $(RELEASE)/apps/larkspan/native/*_bench; do \
	  [ -x $$b ] && $$b; done

# The UI's figures on a 200 MB document and on big pastes in the real window (by hand; needs Xvfb
# and WebKitWebDriver).
bench-ui: release
	@bash apps/larkspan/e2e/install-deps.sh
	cd apps/larkspan/e2e && LARKSPAN_APP_BIN=$(CURDIR)/$(APP) node bench/ui_bench.js
	cd apps/larkspan/e2e && LARKSPAN_APP_BIN=$(CURDIR)/$(APP) node bench/query_bench.js
	cd apps/larkspan/e2e && LARKSPAN_APP_BIN=$(CURDIR)/$(APP) node bench/shell_bench.js
	cd apps/larkspan/e2e && LARKSPAN_APP_BIN=$(CURDIR)/$(APP) node bench/paste_bench.js

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLARKSPAN_FUZZ=ON -DLARKSPAN_BENCH=OFF -DLARKSPAN_APP=OFF -DLARKSPAN_E2E=OFF
	cmake --build build/fuzz -j $(JOBS) --target \
	  $$(ninja -C build/fuzz -t targets all | grep -o '^[a-z_]*_fuzzer:' | grep -v '^cmake_' | tr -d : | sort -u)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build $(DIST_DIR)
