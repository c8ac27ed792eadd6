/*
 * Holds one Timing for the whole process, built on first use; callers get a reference, so a change
 * is seen by later readers.
 */
#include "core/timing.h"

namespace norvale {

Timing& timing() {
  static Timing values;
  return values;
}

}  // namespace norvale
