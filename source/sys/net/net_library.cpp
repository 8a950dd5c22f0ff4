// net library.
