#pragma once

namespace mirk {

// The library's version string; one pointer for the life of the process.
extern const char* const kVersionString;

}  // namespace mirk
