# GNU make front end to the CMake build, for testers that build engines with make.
#
#   make                         the engines and drelva-util in build/, as `bash build.sh engine`
#   make -j EXE=OUT [CXX=...]    the POPCNT engine, Release, no tests, copied to OUT (a path
#                                relative to this directory or absolute)
#
# The EXE build configures its own tree, build/exe-COMPILER/, so that g++ and clang++ builds
# sit side by side; it keeps the compilers' temporary files there too. Nothing is written
# outside this directory but OUT.

.PHONY: all engine exe clean-exe
.DEFAULT_GOAL := all

ifeq ($(strip $(EXE)),)
all: engine
else
all: exe
endif

# A compiler named on the command line or in the environment is used; make's built-in
# default is not, so that plain `make` picks the compiler build.sh would.
ifneq ($(filter command line environment environment override,$(origin CXX)),)
compiler := $(CXX)
endif

engine:
	+$(if $(compiler),CXX='$(compiler)') bash build.sh engine

exe_compiler := $(or $(compiler),c++)
exe_dir := build/exe-$(notdir $(firstword $(exe_compiler)))
exe_tmp := $(CURDIR)/$(exe_dir)/tmp

exe:
	@mkdir -p '$(exe_tmp)'
	TMPDIR='$(exe_tmp)' cmake -S . -B '$(exe_dir)' -DCMAKE_BUILD_TYPE=Release \
	  -DDRELVA_TESTS=OFF -DCMAKE_CXX_COMPILER='$(exe_compiler)'
	+TMPDIR='$(exe_tmp)' cmake --build '$(exe_dir)' --target drelva-popcnt
	cp '$(exe_dir)/drelva-popcnt' '$(EXE)'

clean-exe:
	rm -rf build/exe-*
