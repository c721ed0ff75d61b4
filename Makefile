# The two ways in: `make run` builds and starts the standalone application,
# `make test` builds everything and runs every test.

BUILD_DIR ?= build
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Writing the LV2 manifest loads the plug-in's editor, which needs an X
# display; without one the build runs under a private Xvfb.
ifeq ($(strip $(DISPLAY)),)
  WITH_DISPLAY := xvfb-run -a
else
  WITH_DISPLAY :=
endif

STANDALONE := $(BUILD_DIR)/Morkhaal_artefacts/Release/Standalone/Morkhaal

.PHONY: all bootstrap configure build run test tsan-test web-test bench page-bench editor-cpu editor-cpu-host clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	@$(WITH_DISPLAY) cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display: the standalone application needs one."; \
		echo "Built: $(STANDALONE), the plug-ins in $(BUILD_DIR)/Morkhaal_artefacts/Release/ and the command-line tools in $(BUILD_DIR)/bin/."; \
	else \
		exec $(STANDALONE); \
	fi

# The engine's and the editor's tests built again with ThreadSanitizer:
# display reads, state and chain changes race against the audio thread in
# some of them.
tsan-test: bootstrap
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORKHAAL_SANITIZE_THREAD=ON $(CMAKE_FLAGS)
	@cmake --build $(TSAN_DIR) --target morkhaal_tests morkhaal_editor_tests --parallel $(JOBS)
	@cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		ctest --output-on-failure --parallel $(JOBS) --label-regex "engine|editor"

# The editor page: its pure functions under Node and the page itself in
# Debian's Chromium, with the page's contract as committed checked against
# the one the build writes today.
WEB_OUT := $(abspath $(BUILD_DIR))/web

web-test: build
	@mkdir -p $(WEB_OUT)
	@$(BUILD_DIR)/bin/morkhaal-page-contract $(WEB_OUT)/contract.js
	@cd tests/web && npm ci --no-audit --no-fund --silent --cache $(WEB_OUT)/npm-cache
	@cd tests/web && MORKHAAL_FRESH_CONTRACT=$(WEB_OUT)/contract.js MORKHAAL_SHOT_DIR=$(WEB_OUT)/shots \
		node --test *.test.mjs

test: build tsan-test web-test
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

# The raw figures stay in $(BUILD_DIR)/bench*.json and bench*.txt. The editor's
# start-up is timed in the real web view under a private Xvfb, whatever
# display there is, with a home folder of its own under the build folder (the
# processor creates its preset folder, the web engine its caches).
BENCH_HOME := $(abspath $(BUILD_DIR))/bench-home

bench: build
	@echo "Running the benchmarks (two or three minutes)..."
	@$(BUILD_DIR)/bin/morkhaal_bench --benchmark_out=$(BUILD_DIR)/bench.json --benchmark_out_format=json > $(BUILD_DIR)/bench.txt
	@$(BUILD_DIR)/bin/morkhaal_editor_bench --benchmark_out=$(BUILD_DIR)/bench-editor.json --benchmark_out_format=json > $(BUILD_DIR)/bench-editor.txt
	@mkdir -p $(BENCH_HOME)
	@env HOME=$(BENCH_HOME) XDG_CONFIG_HOME=$(BENCH_HOME)/.config XDG_DATA_HOME=$(BENCH_HOME)/.local/share \
		XDG_CACHE_HOME=$(BENCH_HOME)/.cache XDG_DOCUMENTS_DIR=$(BENCH_HOME)/Documents \
		xvfb-run -a -s "-screen 0 1600x1200x24" $(BUILD_DIR)/bin/morkhaal_startup_bench \
		--benchmark_out=$(BUILD_DIR)/bench-startup.json --benchmark_out_format=json > $(BUILD_DIR)/bench-startup.txt
	@$(BUILD_DIR)/bin/morkhaal-bench-report $(BUILD_DIR)/bench.json $(BUILD_DIR)/bench-editor.json $(BUILD_DIR)/bench-startup.json
	@$(BUILD_DIR)/bin/morkhaal-alias-report
	@$(MAKE) --no-print-directory page-bench editor-cpu editor-cpu-host

# The display's drawing time per picture and the page's CPU share, in
# headless Chromium with recorded frames; raw figures in page-bench.json.
page-bench: build
	@echo "Timing the display in headless Chromium (about a minute)..."
	@cd tests/web && npm ci --no-audit --no-fund --silent --cache $(WEB_OUT)/npm-cache
	@cd tests/web && node display.bench.mjs --out $(abspath $(BUILD_DIR))/page-bench.json

# The whole editor's CPU share under a private Xvfb, over ten seconds: the
# standalone in silence and the editor with a kick playing, in both views.
editor-cpu: build
	@echo "Measuring the standalone editor's CPU share under Xvfb (about two minutes)..."
	@scripts/editor-cpu.sh $(BUILD_DIR) 10

# The same in Debian's LV2 host on a dummy JACK server with pink noise
# flowing, peers' editors alongside; installs the host and the generator.
editor-cpu-host: build
	@bash scripts/bootstrap.sh --bench
	@echo "Measuring the editor's CPU share in jalv.gtk3 under Xvfb (about two minutes)..."
	@scripts/editor-cpu-host.sh $(BUILD_DIR) 10

clean:
	@rm -rf $(BUILD_DIR) $(TSAN_DIR)
