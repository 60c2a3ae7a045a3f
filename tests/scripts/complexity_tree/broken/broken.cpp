// Does not compile: the check must say it could not look at it.
int Broken() { return undeclared; }
