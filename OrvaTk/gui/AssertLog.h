// What becomes of a failed toolkit assertion in the programs: one line in the
// log, never a box that asks the user whether to stop the program.
#pragma once

namespace orva {

// Installs the handler; the programs call it before the toolkit starts.
void logToolkitAssertions();

}  // namespace orva
