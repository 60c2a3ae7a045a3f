// The shared library's own unit: the record layouts its callers build against on 64-bit Linux.
#include "filters/filters.h"

static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit Linux");
static_assert(sizeof(FilterParam) == 40 && offsetof(FilterParam, name) == 8 && offsetof(FilterParam, type) == 16 &&
                  offsetof(FilterParam, value) == 24 && offsetof(FilterParam, minimum) == 32 &&
                  offsetof(FilterParam, maximum) == 36,
              "FilterParam");
static_assert(sizeof(FilterInfo) == 24 && offsetof(FilterInfo, params) == 16, "FilterInfo");
static_assert(sizeof(ParamSetInfo) == 24 && offsetof(ParamSetInfo, selected) == 16, "ParamSetInfo");
