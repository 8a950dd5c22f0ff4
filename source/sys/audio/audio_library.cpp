// audio library.
