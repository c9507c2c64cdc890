# The two commands: `make run` and `make test`. `make bench` prints the benchmark figures.
PRESET ?= dev
SHELL := /bin/bash

.PHONY: deps build build-asan build-tsan test run bench clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan

build-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan

test: build build-asan build-tsan
	@scripts/run-tests.sh

# Builds the program alone: the tests wait for `make test`.
run: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --target velto
	@scripts/run.sh build/$(PRESET)/velto

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@scripts/run-bench.sh build/bench

clean:
	rm -rf build web/dist
