# GNU make front end to the CMake build, for testers that build engines with make.
#
#   make                         the engines and drelva-util in build/, as `bash build.sh engine`
#   make -j EXE=OUT [CXX=...]    the POPCNT engine, Release, no tests, copied to OUT (a path
#                                relative to this directory or absolute); on a processor
#                                family other than x86 the generic engine, the only one there
#
# A cross compiler is recognised by the target it reports (-dumpmachine): a mingw-w64 one
# builds the Windows engine (CXX=x86_64-w64-mingw32-g++-posix), one for another processor the
# Linux engine of that processor (CXX=aarch64-linux-gnu-g++).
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

exe_machine := $(shell $(exe_compiler) -dumpmachine 2>/dev/null)
exe_arch := $(firstword $(subst -, ,$(exe_machine)))
host_arch := $(shell uname -m)
ifneq ($(findstring mingw,$(exe_machine)),)
exe_system := -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$(exe_arch)
exe_suffix := .exe
else ifneq ($(and $(exe_arch),$(filter-out $(host_arch),$(exe_arch))),)
exe_system := -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$(exe_arch)
endif
ifneq ($(filter x86_64 i386 i486 i586 i686,$(or $(exe_arch),$(host_arch))),)
exe_target := drelva-popcnt
else
exe_target := drelva
endif

exe:
	@mkdir -p '$(exe_tmp)'
	TMPDIR='$(exe_tmp)' cmake -S . -B '$(exe_dir)' -DCMAKE_BUILD_TYPE=Release \
	  -DDRELVA_TESTS=OFF -DCMAKE_CXX_COMPILER='$(exe_compiler)' $(exe_system)
	+TMPDIR='$(exe_tmp)' cmake --build '$(exe_dir)' --target $(exe_target)
	cp '$(exe_dir)/$(exe_target)$(exe_suffix)' '$(EXE)'

clean-exe:
	rm -rf build/exe-*
