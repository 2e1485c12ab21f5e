#pragma once

// The C library's heap is told to keep freed memory for reuse, up to the limits it reaches by
// itself after the first big block is freed. Called first thing in the program (and in the
// benchmarks that measure the program's editor in-process, so that they measure the same heap).
void KeepFreedMemoryForReuse();
