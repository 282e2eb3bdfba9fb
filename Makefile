# Tendrel developer entry points.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test bench screens clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the program on this user's own data folder.
run: build
	./$(BUILD_DIR)/tendrel

# Every test, headless.
test: build
	bash scripts/run-tests.sh $(BUILD_DIR)

bench: build
	bash scripts/run-bench.sh $(BUILD_DIR)

# Pictures of the everyday screens and dialogs at 1366x768 and 1280x720, for a person to look
# at before landing a screen change; the folder is printed at the end.
SCREENS_DIR ?= $(BUILD_DIR)/screens
screens: build
	mkdir -p $(SCREENS_DIR)
	TENDREL_SCREENS_DIR=$(abspath $(SCREENS_DIR)) LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Asia/Jakarta \
	  ./$(BUILD_DIR)/tests/test_screen_layouts || true
	@echo "Gambar layar: $(abspath $(SCREENS_DIR))"

clean:
	rm -rf $(BUILD_DIR)
