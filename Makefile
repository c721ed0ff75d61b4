# The two ways in: `make run` builds and starts the standalone application,
# `make test` builds everything and runs every test.

BUILD_DIR ?= build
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

.PHONY: all bootstrap configure build run test bench clean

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

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

bench: build
	@$(BUILD_DIR)/bin/morkhaal_bench

clean:
	@rm -rf $(BUILD_DIR)
