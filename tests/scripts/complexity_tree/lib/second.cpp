/*
 * Second only forwards its argument twice to HeaderTangled from tangled.h.
 */
#include "tangled.h"
int Second(int a) { return HeaderTangled(a, a); }
