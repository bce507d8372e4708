# The two commands: `make test` and `make demo`. Both install what is missing first.
#
# build/   the shipped 32-bit deliverables (i686), tested under wine32 where the machine runs it
# build64/ the same sources for x86_64, tested under wine64 on every machine
JOBS ?= $(shell nproc)
BUILDS := build build64
toolchain_build   := cmake/mingw-i686.cmake
toolchain_build64 := cmake/mingw-x86_64.cmake

.PHONY: setup configure build test test32 demo clean

setup:
	@bash tools/setup.sh

configure: setup
	@for b in $(BUILDS); do \
	  if [ ! -f $$b/build.ninja ]; then \
	    tc=$$([ $$b = build ] && echo $(toolchain_build) || echo $(toolchain_build64)); \
	    cmake -S . -B $$b -G Ninja -DCMAKE_BUILD_TYPE=Release \
	      -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/$$tc || exit 1; \
	  fi; \
	done

build: configure
	@for b in $(BUILDS); do cmake --build $$b -j $(JOBS) || exit 1; done

test: build
	@python3 tools/suites.py -j $(JOBS)

# The whole 32-bit suite anywhere (`make test` runs it whole from 4 jobs on, else its tests
# labelled "shipped").
test32: build
	@SUITES=i686 python3 tools/suites.py --whole-i686 -j $(JOBS)

demo: build
	@python3 tools/demo.py

clean:
	rm -rf $(BUILDS)
