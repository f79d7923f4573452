# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WIN_BUILD ?= $(BUILD)-win

.PHONY: all build demo test test-windows bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd examples && ../$(BUILD)/lumora2rtf letter.txt letter.rtf
	@echo "The RTF went to examples/letter.rtf"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-windows

# lumora.dll cross-built, and every test document converted by both builds
# (wine runs the DLL); skipped where mingw-w64 or wine is missing.
test-windows: build
	tests/windows/compare.sh $(BUILD) $(WIN_BUILD)

bench: build
	$(BUILD)/lumora_bench 200

clean:
	rm -rf $(BUILD) $(WIN_BUILD)
