// Fixture writers library: the writers of the engine's file formats live beside this file.
