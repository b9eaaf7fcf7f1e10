// Compiles the benchmarks' precompiled header.
