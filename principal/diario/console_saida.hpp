// Where the console lines go.
#pragma once

namespace principal {

// Console lines (log) go to standard error instead of standard output: for benchmarks, whose
// standard output is their machine-readable report.
void console_no_erro_padrao(bool sim);

}  // namespace principal
