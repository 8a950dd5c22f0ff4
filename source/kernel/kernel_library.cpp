// Kernel library.
