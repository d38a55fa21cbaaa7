#pragma once
// What every fuzz target of this folder provides, for libFuzzer and for the replay driver that
// the test suite runs when the compiler has no libFuzzer.
// Threads: the driver calls every function from one thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs one input through the parser; 0, or -1 to keep the input out of the corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// One-time set-up before the first input; with CORVANE_FUZZ_WRITE_SEEDS=<folder> in the
// environment, writes the seed inputs into the folder instead and ends the process.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

// Defined by each target: valid inputs made with the project's own writers (or read from its own
// fixtures under CORVANE_SOURCE_DIR), from which the mutations start.
std::vector<std::string> FuzzSeeds();
// Defined by each target: what must exist before the first input (servers, temporary folders).
void FuzzSetUp();

// The source tree, for targets whose seeds are the project's own fixture files.
std::string FuzzSourceDir();
// The contents of a file, empty when it cannot be read.
std::string FuzzReadFile(const std::string &path);
// A folder of this process for the files a target writes (removed at exit).
const std::string &FuzzScratchDir();
