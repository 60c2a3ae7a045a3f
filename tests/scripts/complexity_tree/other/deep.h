#pragma once
// Above the limit (27), but outside the checked folder: not listed.
inline int OtherTangled(int a, int b) {
    int r = 0;
    for (int i = 0; i < a; ++i) {
        if (i % 2) {
            for (int j = 0; j < b; ++j) {
                if (j > i && j < a) ++r;
                else if (j == i) --r;
                while (r > 10) r -= 3;
            }
        } else if (i % 3) {
            for (int k = 0; k < b; ++k) {
                if (k == a || k == b) r += k;
            }
        }
        if (r < 0) r = 0;
    }
    return r;
}
