#pragma once

// Shared by the fuzz entry points: each takes one input as bytes (LLVMFuzzerTestOneInput) and
// runs it through the real readers. A finding is a sanitizer report, a crash or Fail().

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzfuzz
{
// A private folder for the run (also the runtime folder of the per-user locks), made once.
const std::string& Folder();
// Writes the input as the file name inside Folder() and returns its path.
std::string WriteInput (const std::string& name, const uint8_t* data, size_t size);
// Stops the run with a message: an oracle of the target did not hold.
[[noreturn]] void Fail (const char* what);
} // namespace qzfuzz
