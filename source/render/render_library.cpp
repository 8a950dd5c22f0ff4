// render library.
