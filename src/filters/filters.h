#ifndef GPR_FILTERS_FILTERS_H
#define GPR_FILTERS_FILTERS_H
/* The filters library: a chain of processing filters applied to arrays of traces, its file
 * "def_filter_list", its editor, and the reading of a ".rad" header into the record that describes an array.
 * These twelve functions are all that libfilters.so exports. A handle of 0 or a null pointer is accepted
 * everywhere and does nothing (results 0). */
#include <stddef.h>
#include <stdint.h>

#define GPR_FILTERS_API __attribute__((visibility("default")))

typedef struct FilterListImpl* FilterListHandle;

/* Parameter type codes. */
enum {
    FILTER_PARAM_TEXT = 0,
    FILTER_PARAM_INT = 1,
    FILTER_PARAM_REAL = 2,
    FILTER_PARAM_INT_ALT = 3, /* an integer; also the code of "Enabled" */
    FILTER_PARAM_CHOICE = 4
};

typedef struct ParamSetInfo {
    const char* const* choices; /* count texts */
    int32_t count;
    int32_t* selected; /* index of the chosen text */
} ParamSetInfo;

typedef union FilterValue {
    int32_t i;
    float f;
    const char* text;
    ParamSetInfo* set;
} FilterValue;

/* A 32-bit word of a parameter's range: an int for the integer types, a float for the real one. */
typedef union FilterWord {
    int32_t i;
    float f;
} FilterWord;

typedef struct FilterParam {
    int32_t id;       /* the parameter's index within its filter */
    const char* name; /* zero-terminated */
    int32_t type;
    FilterValue value;
    FilterWord minimum;
    FilterWord maximum;
} FilterParam;

typedef struct FilterInfo {
    const char* name;
    int32_t enabled;
    int32_t paramCount;
    FilterParam* params;
} FilterInfo;

/* Describes an array of traces: trace i starts at sample i * samplesPerTrace. The rest comes from the
 * channel's header through MeasureInfoLoad and is passed on unchanged. */
typedef struct MeasureInfo {
    int32_t samplesPerTrace; /* stride of the arrays */
    int32_t traceCount;
    int32_t headerSamples; /* samples per trace of the header */
    int32_t reserved0;
    double frequencyMHz; /* sampling frequency of the header */
    uint8_t reserved1[16];
    uint32_t loadedMark; /* MEASURE_INFO_LOADED once MeasureInfoLoad filled the record */
    uint32_t padding;
#ifdef __cplusplus
    /* Fills a record of its own through load (MeasureInfoLoad or a stand-in) and, when that succeeds, copies
     * it here and returns 1; otherwise returns 0 and leaves this record untouched. */
    template <class LoadFn>
    int Load(const char* path, LoadFn&& load) {
        MeasureInfo own{};
        if (!load(&own, path)) return 0;
        *this = own;
        return 1;
    }
#endif
} MeasureInfo;

#define MEASURE_INFO_LOADED 0x46494C31u

#ifdef __cplusplus
extern "C" {
#endif

GPR_FILTERS_API FilterListHandle FilterListCreate(void);
GPR_FILTERS_API void FilterListDestroy(FilterListHandle list);
GPR_FILTERS_API int FilterListLoad(FilterListHandle list, const char* path);
GPR_FILTERS_API int FilterListSave(FilterListHandle list, const char* path);
GPR_FILTERS_API int FilterListGetSize(FilterListHandle list);
/* The record and the texts it points to stay valid until the next call on that record or its destruction. */
GPR_FILTERS_API int FilterListGetFilter(FilterListHandle list, FilterInfo* info, int index);
GPR_FILTERS_API int FilterListRemoveFilter(FilterListHandle list, int index);
/* Runs the editor, modal over the active window, on the traces given; nonzero when the chain changed. */
GPR_FILTERS_API int FilterListEdit(FilterListHandle list, void* parent, const int16_t* traces, MeasureInfo info);
GPR_FILTERS_API int FilterListApply(FilterListHandle list, const int16_t* src, int16_t* dst, MeasureInfo info);
GPR_FILTERS_API FilterInfo* FilterInfoCreate(void);
GPR_FILTERS_API void FilterInfoDestroy(FilterInfo* info);
GPR_FILTERS_API int MeasureInfoLoad(MeasureInfo* info, const char* path);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(MeasureInfo) == 48, "MeasureInfo is 48 bytes");
static_assert(offsetof(MeasureInfo, samplesPerTrace) == 0 && offsetof(MeasureInfo, traceCount) == 4 &&
                  offsetof(MeasureInfo, headerSamples) == 8 && offsetof(MeasureInfo, frequencyMHz) == 16 &&
                  offsetof(MeasureInfo, loadedMark) == 40,
              "MeasureInfo words");
#endif

#endif
