// platform library.
