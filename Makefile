# The two entry points: `make demo` and `make test`. Both install what is missing first.
# MONITOR=1 make demo builds the remote Lua monitor into the release build (it is left
# out otherwise) and adds a demo run with it on.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps demo test bench release asan clean

deps:
	@scripts/setup-deps.sh

release: deps
	cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOON_BUILD_TESTS=OFF \
	  -DMOON_MONITOR=$(if $(filter 1,$(MONITOR)),ON,OFF)
	cmake --build $(BUILD)/release -j $(JOBS)

asan: deps
	cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOON_SANITIZE=ON -DMOON_BUILD_BENCH=OFF \
	  -DMOON_WERROR=ON
	cmake --build $(BUILD)/asan -j $(JOBS)

test: asan
	ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS)

demo: release
	scripts/run-demo.sh $(BUILD)/release

bench: release
	scripts/run-bench.sh $(BUILD)/release

clean:
	rm -rf $(BUILD)
