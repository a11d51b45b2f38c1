/* An empty shared library for the start-up floor. */
int vaxo_startup_empty_marker;
