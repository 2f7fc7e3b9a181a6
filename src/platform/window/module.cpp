// The window's module: the back end (linked in whole) and nothing else; the
// program finds its entry, ormit_window_module_backend, by name.
