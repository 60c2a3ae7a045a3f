// Not in the compilation database: the check must refuse to pass over it.
int Stray() { return 0; }
