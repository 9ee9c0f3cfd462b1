/*
 * Defines the version string and a global function returning its pointer.
 */
#include "common/version.h"

#include "mirk.h"

namespace mirk {

const char* const kVersionString = "mirk-2.7.0";

}  // namespace mirk

const char* qzcommon_jtQq0GW21f() { return mirk::kVersionString; }
